// The table file on Windows: the user's decimal separator from the regional
// settings, numbers read exactly whatever the process's locale, the run
// time's texts for a file that cannot be read, and a whole load.
#include "table_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "rtl.h"

namespace fs = std::filesystem;
using namespace velmar_set;

namespace {

// Run by its own ctest entry with the user's locale set to Russian.
TEST(UserLocale, RussianSeparatorIsAComma)
{
    const char* expected = std::getenv("VELMAR_EXPECT_DECIMAL");
    if (!expected)
        GTEST_SKIP() << "run with a user locale set (VELMAR_EXPECT_DECIMAL names its separator)";
    EXPECT_EQ(LocaleDecimalSeparator(), expected);
    EXPECT_EQ(DecimalSeparator(), expected);
}

long double Exact(const char* text)
{
    return std::strtold(text, nullptr);  // in the C locale of a test's start
}

TEST(TableNumbers, ExtendedPrecisionWhateverTheProcessLocale)
{
    const long double tenth = Exact("0.1");
    const long double third = Exact("3.333333333333333333333");
    for (const char* locale : {"C", "Russian", "German"}) {
        SCOPED_TRACE(locale);
        std::setlocale(LC_ALL, locale);
        const long double a = StrToFloat("0.1", ".");
        const long double b = StrToFloat("0,1", ",");
        const long double c = StrToFloat(" 3,333333333333333333333 ", ",");
        EXPECT_EQ(std::memcmp(&a, &tenth, 10), 0);
        EXPECT_EQ(std::memcmp(&b, &tenth, 10), 0);
        EXPECT_EQ(std::memcmp(&c, &third, 10), 0);
        EXPECT_THROW(StrToFloat("0.1", ","), rtl::EConvertError);
    }
    std::setlocale(LC_ALL, "C");
}

class TableDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("velmar_set_table." + std::to_string(std::rand()) +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override
    {
        fs::current_path(old);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir, old;
};

TEST_F(TableDir, FilesThatCannotBeReadGiveTheRunTimesTexts)
{
    auto message = [](const std::string& name) {
        try {
            ReadTableFile(name);
        } catch (const rtl::EInOutError& e) {
            return std::string(e.what());
        }
        return std::string("read");
    };
    EXPECT_EQ(message("kr_info_9.txt"), "File not found");
    EXPECT_EQ(message("no_dir\\kr_info_9.txt"), "Path not found");
    fs::create_directory("kr_info_8.txt");
    EXPECT_EQ(message("kr_info_8.txt"), "Access denied");
    EXPECT_EQ(message("NUL"), "File not found");  // a device is no table
}

TEST_F(TableDir, LoadsACrLfTableWrittenWithCommas)
{
    std::ofstream("kr_info_1.txt", std::ios::binary) << "1\tNH3\tmg\t400\t1\t2\t3\r\n"
                                                        "2\tO2\t%\t-\t\t\t\r\n"
                                                        "3\tCH4\t%\t2,5\t0,5\t1,25\t2,5\r\n";
    TableState s;
    LoadTable(s, "1", ",");
    ASSERT_EQ(s.NGas, 3);
    EXPECT_EQ(s.ThCode[0], (ThCodeRecord{2, 5, 8}));  // 2.5, 5, 7.5 halves to even
    EXPECT_EQ(s.ThCode[1], (ThCodeRecord{0, 0, 0}));
    EXPECT_EQ(s.ThCode[2], (ThCodeRecord{200, 500, 1000}));
    EXPECT_EQ(s.Cells[3][7], "200");
}

}  // namespace
