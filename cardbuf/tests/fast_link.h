// The card reader's line settings with a silent read cut from 6.4 s to about
// 0.3 s, so that tests of silent cards and reads without a request stay quick.
// The gap that ends a reply (25 ms) is the program's own.
#pragma once

#include "cards_sim.h"
#include "link.h"

inline io6::LinkProfile FastCardProfile()
{
    io6::LinkProfile p = io6::CardLinkProfile;
    p.ReadPerByte = 1;
    p.ReadConstant = 50;
    return p;
}

// Bytes as text, for readable comparisons of frames.
inline std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Buffer words with every kind of sign and high bits, different for each card.
inline devsim::CardTerminal::Buffer Words(int card)
{
    devsim::CardTerminal::Buffer b{0x0000, 0x0FFF, 0x1FFF, 0xFFFF, 0x1000, 0x3001, 0x2000, 0xE123,
                                   0x0001, 0x0010, 0x0100, 0x1F9C, 0x7FFF, 0x8000, 0x0005, 0x0006};
    for (auto& w : b)
        w = uint16_t(w ^ (card << 8 & 0x0F00));
    return b;
}
