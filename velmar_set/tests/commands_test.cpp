// Reply formats and the payload rules of the parameter requests.
#include "commands.h"

#include <gtest/gtest.h>


#include "rtl.h"

using namespace velmar_set;

namespace {

TEST(FormatByteList, EachByteAfterABlank)
{
    // The explicit length of 3 keeps the zero byte, since a string built from the bare literal
    // would end at it.
    EXPECT_EQ(FormatByteList(std::string("\x01\x00\x05", 3)), " 1 0 5");
    EXPECT_EQ(FormatByteList(""), "");
    EXPECT_EQ(FormatByteList("\xFF"), " 255");
}

TEST(FormatWordList, LittleEndianUnsignedWordsBlankSeparated)
{
    // Low byte first: 16 + 39 * 256 = 10000 and 232 + 3 * 256 = 1000. The second argument counts
    // words, not bytes, so rx + 6 with 1 reads the last pair, 0 + 1 * 256 = 256.
    const uint8_t rx[8] = {16, 39, 232, 3, 255, 255, 0, 1};
    EXPECT_EQ(FormatWordList(rx, 2), "10000 1000");
    EXPECT_EQ(FormatWordList(rx, 3), "10000 1000 65535");
    EXPECT_EQ(FormatWordList(rx + 6, 1), "256");
    EXPECT_EQ(FormatWordList(rx, 0), "");
}

TEST(Requests, PayloadBytesFromWholeNumbers)
{
    // Numbers are cut to the bytes the command carries, not refused: 300 is 0x12C and leaves 0x2C,
    // 70000 is 0x11170 and goes out as 70 11. For '!' a low byte of zero means the letter alone,
    // so 512 sends no payload while -255 sends 1.
    const std::pair<Request, std::string> cases[] = {
        {AddressRequest("300"), "b\x2C"},
        {AddressRequest("$10"), "b\x10"},
        {AddressRequest(" -1"), "b\xFF"},
        {TimeOutRequest("1000"), ":\xE8\x03"},
        {TimeOutRequest("70000"), ":\x70\x11"},
        {TimeOutRequest("0x10"), std::string(":\x10\x00", 3)},
        {DelaysRequest("5", "256", "7"), std::string("[\x05\x00\x07", 4)},
        {ThreeDRequest("7"), "!\x07"},
        {ThreeDRequest("0"), "!"},
        {ThreeDRequest("512"), "!"},
        {ThreeDRequest("-255"), "!\x01"},
        {RateRequest(0), std::string("k\x00", 2)},
        {RateRequest(64), "k\x40"},
        {ModeRequest(ModeOrvel), "}\xFF"},
        {ModeRequest(ModeTsM), std::string("}\x00", 2)},
        {LetterRequest(Default420), "g"},
    };
    for (const auto& [request, bytes] : cases)
        EXPECT_EQ(request.Bytes(), bytes);
}

TEST(Requests, ATextThatIsNoNumberRaisesBeforeAnyRequestExists)
{
    // Each request is built inside a lambda, so that its exception is raised within the try below.
    // 3000000000 is past the signed 32-bit limit of 2147483647 and is refused, unlike 70000 above,
    // which is only cut.
    const std::pair<std::function<Request()>, const char*> cases[] = {
        {[] { return AddressRequest("1a"); }, "'1a' is not a valid integer value"},
        {[] { return DelaysRequest("5", "x", "5"); }, "'x' is not a valid integer value"},
        {[] { return DelaysRequest("y", "x", "5"); }, "'y' is not a valid integer value"},  // in edit order
        {[] { return TimeOutRequest("3000000000"); }, "'3000000000' is not a valid integer value"},
        {[] { return ThreeDRequest(""); }, "'' is not a valid integer value"},
    };
    for (const auto& [make, message] : cases) {
        try {
            make();
            // Reached only when no exception came; the failure is recorded and the loop goes on to
            // the next case.
            ADD_FAILURE() << "no error for " << message;
        } catch (const rtl::EConvertError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(CommandTable, EachRequestCarriesItsEntrysData)
{
    // The '!' request needs a value with a nonzero low byte here: "0" would give an empty payload
    // and not the one byte compared with DataSize.
    const std::pair<Request, const LetterCommand*> cases[] = {
        {AddressRequest("1"), &WriteAddress}, {RateRequest(8), &WriteRate},      {ModeRequest(ModeOrvel), &WriteMode},
        {ThreeDRequest("7"), &Write3d},       {DelaysRequest("1", "2", "3"), &WriteDelays},
        {TimeOutRequest("9"), &WriteTimeOut}, {LetterRequest(Default420), &Default420},
    };
    for (const auto& [request, command] : cases) {
        EXPECT_EQ(request.Letter, command->Letter) << command->What;
        EXPECT_EQ(int(request.Payload.size()), command->DataSize) << command->What;
    }
    EXPECT_EQ(RateCodeMeaning(16), "19200 baud");
    EXPECT_EQ(RateCodeMeaning(3), "no rate");
    EXPECT_EQ(ModeMeaning(ModeTsM), "TsM");
}

}  // namespace
