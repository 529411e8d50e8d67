// The event reader's "Save" on the offscreen platform: the file it writes
// from the grid, byte for byte, the names it refuses, and a save that fails.
#include "event_window.h"

using namespace event_window;

namespace {

// --- Save -------------------------------------------------------------------------------------

TEST_F(EventWindow, SaveWritesTheTableByteForByte)
{
    Term().SetEvents({KindA, KindD});
    Connect();
    Click("Button28");
    Received(2);
    Line().ClearLog();
    Click("Button1");
    ASSERT_TRUE(DialogHook::Errors().isEmpty()) << DialogHook::Errors().join("; ").toStdString();
    const std::string expected =
        "------------------------\r\n"
        "\t 1\t25.12.23-09.05.07\t A\t3\t500\r\n"
        "\t 2\t25.12.23-12.30.45\t D\t2   7\t -4061\r\n";
    EXPECT_EQ(ReadFile("info_event1.txt"), expected);
    EXPECT_TRUE(LineStaysQuiet());  // the port plays no part in it

    // An empty number names info_event.txt; a second save replaces the first.
    form->Edit2->setText("");
    Click("Button1");
    EXPECT_EQ(ReadFile("info_event.txt"), expected);
    Term().SetEvents({KindD});
    Click("Button28");
    Click("Button1");
    EXPECT_EQ(ReadFile("info_event.txt"),
              "------------------------\r\n"
              "\t 1\t25.12.23-12.30.45\t D\t2   7\t -4061\r\n");
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"info_event.txt", "info_event1.txt"}));
    EXPECT_TRUE(DialogHook::Errors().isEmpty());
}

TEST_F(EventWindow, SaveWritesWhatTheGridHoldsForTheLastCount)
{
    Connect();
    // No event read yet: the hyphen line alone.
    Click("Button1");
    EXPECT_EQ(ReadFile("info_event1.txt"), "------------------------\r\n");
    // A count alone, with nothing read: lines of empty cells.
    Term().SetEvents(devsim::SampleLog(2));
    Click("Button26");
    form->Edit2->setText("7");
    Click("Button1");
    EXPECT_EQ(ReadFile("info_event7.txt"), "------------------------\r\n\t\t\t\t\t\r\n\t\t\t\t\t\r\n");
}

TEST_F(EventWindow, ANumberWithAPathSeparatorIsRefusedAndNothingIsWritten)
{
    // Work one level down, with folders in place that each refused name would reach.
    ASSERT_EQ(::mkdir("work", 0755), 0);
    ASSERT_EQ(::chdir("work"), 0);
    for (const char* folder : {"info_event", "info_eventsub", "info_event.."})
        ASSERT_EQ(::mkdir(folder, 0755), 0);
    Term().SetEvents({KindA});
    Connect();
    Click("Button28");
    for (const char* number : {"/../../out", "sub/1", "/x", "../1", "..\\1"}) {
        DialogHook::Clear();
        form->Edit2->setText(number);
        Click("Button1");
        ASSERT_EQ(DialogHook::Errors().size(), 1) << number;
        EXPECT_EQ(DialogHook::Errors()[0],
                  QString("'%1' cannot be a file number: it contains a path separator").arg(number));
    }
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"work"});
    EXPECT_EQ(Entries("."), (std::vector<std::string>{"info_event", "info_event..", "info_eventsub"}));
    for (const char* folder : {"info_event", "info_eventsub", "info_event.."})
        EXPECT_TRUE(Entries(folder).empty()) << folder;

    // A number with dots but no separator is a plain name here.
    form->Edit2->setText("..");
    Click("Button1");
    EXPECT_EQ(ReadFile("info_event...txt"), "------------------------\r\n\t 1\t25.12.23-09.05.07\t A\t3\t500\r\n");
}

TEST_F(EventWindow, AFailedSaveShowsTheErrorAndKeepsTheEarlierFile)
{
    Term().SetEvents({KindA});
    Connect();
    Click("Button28");
    Click("Button1");
    const std::string earlier = ReadFile("info_event1.txt");
    ASSERT_FALSE(earlier.empty());

    Term().SetEvents({KindD, KindA});
    Click("Button28");
    // An unwritable working directory; root needs the immutable flag to be kept out.
    ::chmod(dir.c_str(), 0555);
    if (CanCreateIn(dir))
        SetImmutable(dir, true);
    if (CanCreateIn(dir))
        GTEST_SKIP() << "no way to make a directory unwritable here";
    Click("Button1");
    SetImmutable(dir, false);
    ::chmod(dir.c_str(), 0755);

    ASSERT_EQ(DialogHook::Errors().size(), 1);
    const QString message = DialogHook::Errors()[0];
    EXPECT_TRUE(message.startsWith("Cannot create info_event1.txt: ")) << message.toStdString();
    EXPECT_EQ(ReadFile("info_event1.txt"), earlier);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"info_event1.txt"});
}

}  // namespace
