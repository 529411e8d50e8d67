/*
 * Holds the phrases in one table and fills their numbered marks with text. Numbers go through the
 * small formatters first, and the strings they return are handed to Say, whose result can in turn
 * be an argument of another phrase. The table serves the opposite direction, finding a phrase
 * again in a finished meaning, so a phrase missing from it can still be written but not found
 * there.
 */
#include "phrases.h"

#include <cstdio>
#include <iterator>

namespace linemon {

std::span<const char* const> Phrases()
{
    using namespace phrase;
    // Static because the span returned only points at it. The length comes from the initialiser,
    // so a new constant needs no count changed.
    static const char* const all[] = {
        Named,
        NamedEmpty,
        NamedValue,
        NamedTo,
        AllAsked,
        EndSilence,
        EndTotalWhileBytes,
        TotalSilent,
        PortLost,
        PortLostWhy,
        LostNothingRead,
        NoPortRead,
        WriteTimeOut,
        LostWritten,
        LostWrittenWhy,
        LostNothingWritten,
        NoPortWritten,
        ShortWrite,
        Pieces,
        Piece,
        NotKept,
        OpenedAt,
        OpenedNoDevice,
        OpenFailedAt,
        OpenFailedAtWhy,
        OpenFailedWhy,
        OpenLeadsNowhere,
        CrcGood,
        CrcBad,
        ReadCoils,
        ReadDiscrete,
        ReadHolding,
        ReadInput,
        WriteCoil,
        WriteRegister,
        WriteCoils,
        WriteRegisters,
        Function,
        IllegalFunction,
        IllegalAddress,
        IllegalValue,
        DeviceFailure,
        Acknowledge,
        DeviceBusy,
        ParityError,
        GatewayPath,
        GatewayTarget,
        UnknownException,
        NothingToWrite,
        NotAFrame,
        ReadAt,
        ReadOneAt,
        ReadAll,
        ReadOneAll,
        WriteAt,
        WriteAll,
        OtherAt,
        OtherAll,
        NothingCame,
        NothingAfterBroadcast,
        NoReply,
        AfterBroadcast,
        Stray,
        EchoedRequest,
        EchoSeems,
        EchoAsSent,
        EchoByteWrong,
        EchoNone,
        EchoPart,
        OpenEchoRemoval,
        OpenCameBack,
        HalfFrame,
        NoFrame,
        OtherAddress,
        OtherFunction,
        AnswersNone,
        Exception,
        Echo,
        WriteReply,
        WriteReplyDiffers,
        OtherReply,
        WrongAddress,
        WrongFunction,
        MoreAfter,
        Registers,
        Register,
        RegistersFrom,
        RegisterFrom,
        DataBytes,
        WornClock,
        SoFar,
        FieldNamed,
        Field,
        FieldCount,
        PartSoFar,
        EndedBy,
        MoreNoRequest,
        NotACommand,
        NotACommandMore,
        TwoUses,
        AnswersNoRequest,
        NoneExpected,
        NoReplyExpected,
        NoAnswer,
        Terminal,
        NotTerminal,
        NamedNoReply,
        EmptyAsCounted,
        NamedNothingCame,
        CountSaid,
        Records,
        Record,
        CutRecord,
        AsCounted,
        EarlierLeft,
        EarlierCount,
        ShortReply,
        Short,
        MoreThanReply,
    };
    return all;
}

std::string Say(const char* phrase, std::initializer_list<std::string_view> args)
{
    std::string out;
    for (const char* p = phrase; *p; ++p) {
        // A mark without an argument, or a percent sign before anything but 1 to 9, is copied as
        // it stands. One digit is read, so %12 is argument 1 followed by '2'.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && size_t(p[1] - '1') < args.size()) {
            // The same mark may come twice: "%1-%2-%1" with 7 and 8 gives 7-8-7.
            out += std::data(args)[p[1] - '1'];
            ++p;
            continue;
        }
        out += *p;
    }
    return out;
}

std::string Num(long long n)
{
    return std::to_string(n);
}

// snprintf cuts a number too long for the buffer instead of writing past its end.
std::string Ms1(double ms)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f", ms);
    return buf;
}

// Two digits are the least width, not a limit: 0x1FF gives "1FF".
std::string Hex2(unsigned byte)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X", byte);
    return buf;
}

// Padded on the left, so 0x2A gives "002A".
std::string Hex4(unsigned word)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", word);
    return buf;
}

}  // namespace linemon
