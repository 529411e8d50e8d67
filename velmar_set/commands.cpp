/*
 * Builds requests from edit texts or codes, formats reply bytes as decimal text, and moves both
 * over the link. The builders convert their numbers before a Request exists, and Send or Ask
 * touches the link only afterwards, so a conversion that raises leaves the line silent. Nothing is
 * kept between calls except what Send leaves in the link's TxBuf.
 */
#include "commands.h"

#include <algorithm>

#include "rtl.h"

namespace velmar_set {

uint8_t LowByte(int32_t value)
{
    // Numbers outside a byte wrap rather than raise: 300 becomes 44 and -1 becomes 255.
    return uint8_t(static_cast<uint32_t>(value) & 0xFF);
}

std::array<uint8_t, 2> Word16(int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)};
}

std::string FormatByteList(const io6::Bytes& reply)
{
    std::string text;
    // char may be signed, so byte 200 needs the cast to print as 200 and not as -56.
    for (const char c : reply)
        text += " " + rtl::IntToStr(static_cast<unsigned char>(c));
    return text;
}

std::string FormatWordList(const uint8_t* rx, int k)
{
    std::string text;
    for (int i = 0; i < k; ++i) {
        if (i > 0)
            text += " ";
        // Low byte first: the bytes 44 and 1 give 44 + 256 * 1 = 300.
        text += rtl::IntToStr(rx[2 * i] + 256 * rx[2 * i + 1]);
    }
    return text;
}

std::string Request::Bytes() const
{
    std::string b(1, Letter);
    b.append(reinterpret_cast<const char*>(Payload.data()), Payload.size());
    return b;
}

Request AddressRequest(const std::string& edit4)
{
    const int32_t v = rtl::StrToInt(edit4);
    return {WriteAddress.Letter, {LowByte(v)}};
}

Request RateRequest(int32_t rateCode)
{
    return {WriteRate.Letter, {LowByte(rateCode)}};
}

Request ModeRequest(uint8_t modeByte)
{
    return {WriteMode.Letter, {modeByte}};
}

Request ThreeDRequest(const std::string& edit17)
{
    // Converted before anything goes out: a lone '!' would make the terminal
    // take the next command's letter as the value.
    const uint8_t b = LowByte(rtl::StrToInt(edit17));
    Request r{Write3d.Letter, {}};
    if (b != 0)
        r.Payload.push_back(b);
    return r;
}

Request DelaysRequest(const std::string& e11, const std::string& e12, const std::string& e13)
{
    const int32_t d1 = rtl::StrToInt(e11);
    const int32_t d2 = rtl::StrToInt(e12);
    const int32_t d3 = rtl::StrToInt(e13);
    return {WriteDelays.Letter, {LowByte(d1), LowByte(d2), LowByte(d3)}};
}

Request TimeOutRequest(const std::string& edit16)
{
    const auto w = Word16(rtl::StrToInt(edit16));
    return {WriteTimeOut.Letter, {w[0], w[1]}};
}

Request LetterRequest(const LetterCommand& command)
{
    return {command.Letter, {}};
}

void Send(io6::TComLink& link, const Request& request)
{
    // WriteBuf is given only a count, so the payload is first copied into TxBuf, cut to the
    // buffer's size if it is longer.
    const size_t n = std::min(request.Payload.size(), link.TxBuf.size());
    std::copy_n(request.Payload.begin(), n, link.TxBuf.begin());
    link.WriteStr(std::string(1, request.Letter));
    if (n > 0)
        link.WriteBuf(int(n));
}

int Ask(io6::TComLink& link, const LetterCommand& command, io6::Bytes& reply)
{
    link.WriteStr(std::string(1, command.Letter));
    return link.ReadStr(reply);
}

}  // namespace velmar_set
