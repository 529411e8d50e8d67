// The card reader's line settings with a silent read cut from 6.4 s to about
// 0.3 s, so that tests of silent cards and reads without a request stay quick.
// The gap that ends a reply (25 ms) is the program's own.
#pragma once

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
