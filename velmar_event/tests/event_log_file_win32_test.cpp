// Replacing the export file on Windows: the bytes, an earlier file replaced
// whole, and a missing directory, a directory in the way or a read-only file
// leaving things as they were, with nothing left behind.
#include "event_log.h"
#include "rtl.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Runs WriteFileReplacing on real files, in a separate directory for each test, and checks what is
// then on the disk. ReadFile opens in binary mode, because text mode would turn CR LF into LF and
// hide a difference. The fixture makes dir and path before a test and removes them after it;
// comparing Entries with a single name shows that no temporary file stayed behind.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExportFileReplace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep simultaneous runs apart; remove_all clears what
        // an earlier process with the same id may have left.
        dir = (fs::temp_directory_path() / ("velmar_event_core." + std::to_string(::GetCurrentProcessId()) + "." +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir + "\\info_event1.txt";
    }
    // The read-only attribute comes off first, as it can keep the file from being deleted. The
    // error_code form keeps a failed clean-up from throwing.
    void TearDown() override
    {
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // Directory iteration has no specified order.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir;
    std::string path;
};

TEST_F(ExportFileReplace, WritesTheBytesAndReplacesAnEarlierFile)
{
    const std::string first("a\r\nb\0c\r\n", 8);
    velmar_event::WriteFileReplacing(path, first);
    EXPECT_EQ(ReadFile(path), first);
    velmar_event::WriteFileReplacing(path, "second\r\n");
    EXPECT_EQ(ReadFile(path), "second\r\n");
    // Forward slashes as well.
    velmar_event::WriteFileReplacing(dir + "/info_event1.txt", "third\r\n");
    EXPECT_EQ(ReadFile(path), "third\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"info_event1.txt"});
}

TEST_F(ExportFileReplace, NoDirectoryOrADirectoryInTheWayIsAnError)
{
    // The error here is not ERROR_FILE_EXISTS, so the first attempt at a temporary name throws
    // without trying others.
    EXPECT_THROW(velmar_event::WriteFileReplacing(dir + "\\missing\\info_event1.txt", "x"), rtl::EInOutError);
    // The read-only check passes over directories, so the bytes are written and the final move is
    // what fails.
    ASSERT_TRUE(fs::create_directory(path));
    try {
        velmar_event::WriteFileReplacing(path, "x");
        ADD_FAILURE() << "a directory was replaced";
    } catch (const rtl::EInOutError& e) {
        // Only the start is compared, because the system's own text depends on the language of
        // Windows.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot replace " + path + ": ", 0), 0u) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(Entries(), std::vector<std::string>{"info_event1.txt"});
}

TEST_F(ExportFileReplace, AReadOnlyFileIsRefusedAndKept)
{
    velmar_event::WriteFileReplacing(path, "kept\r\n");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(velmar_event::WriteFileReplacing(path, "new\r\n"), rtl::EInOutError);
    EXPECT_EQ(ReadFile(path), "kept\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"info_event1.txt"});
}

}  // namespace
