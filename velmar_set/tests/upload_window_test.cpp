// The configuration window's table file and its upload, on the offscreen
// platform against the simulated terminal.
#include "set_window.h"

#include "queued_input.h"
#include "dialogs.h"

using namespace set_window;
using namespace std::chrono_literals;

namespace {

TEST_F(WindowFileTest, ReadFileShowsTheTable)
{
    // "Метан", "Пропан" cut to six letters, "%НКПР", in Windows-1251.
    Write("kr_info_4.txt", "1\t\xCC\xE5\xF2\xE0\xED\t%\xCD\xCA\xCF\xD0\t100\t20\t40\t60\t\r\n"
                           "2\t\xCF\xF0\xEE\xEF\xE0\xED\xFB\t%\t-\tx\t\t\t\r\n"
                           "3\tH2\t%\t400\t1\t3\t5\r\n");
    auto f = Form();
    f->Edit9->setText("4");
    Click(*f, "Button2");
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty()) << winlib::DialogHook::Errors().join("|").toStdString();
    EXPECT_EQ(LabelText(*f, "Label17"), "Ngaz=3");
    const char* expected[3][10] = {
        {"1", "Метан", "%НКПР", "100", "20", "40", "60", "200", "400", "600"},
        {"2", "Пропан", "%", "-", "x", "", "", "0", "0", "0"},
        {"3", "H2", "%", "400", "1", "3", "5", "2", "8", "12"},
    };
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(f->Dt->Cell(c, r), QString::fromUtf8(expected[r - 1][c])) << r << "," << c;
    EXPECT_EQ(f->Dt->Cell(0, 4), "");
}

TEST_F(WindowFileTest, ThirtyOneRowsStoredTwentySixShown)
{
    Write("kr_info_1.txt", Rows(31));
    auto f = Form();
    Click(*f, "Button2");
    EXPECT_EQ(LabelText(*f, "Label17"), "Ngaz=31");
    EXPECT_EQ(f->Dt->Cell(0, 26), "26");
    EXPECT_EQ(f->Table().Cells[31][0], "31");
    EXPECT_EQ(f->Table().ThCode[30][0], 310);
    EXPECT_EQ(f->Dt->RowCount(), 27);

    Write("kr_info_1.txt", Rows(32));
    Click(*f, "Button2");
    ASSERT_EQ(winlib::DialogHook::Errors().size(), 1);
    EXPECT_NE(winlib::DialogHook::Errors()[0].indexOf("more than 31 lines"), -1);
    EXPECT_EQ(LabelText(*f, "Label17"), "Ngaz=31");
    EXPECT_EQ(f->Table().NGas, 31);
}

TEST_F(WindowFileTest, AFailedLoadShowsHowFarItGot)
{
    auto f = Form();
    Click(*f, "Button2");  // no kr_info_1.txt here
    EXPECT_EQ(winlib::DialogHook::Errors(), QStringList{"File not found"});
    EXPECT_EQ(LabelText(*f, "Label17"), "Ngaz=");

    Write("kr_info_1.txt", Rows(1) + "2\tG2\t%\t100\t1,5\t1\t1\t\r\n" + Rows(1));
    winlib::DialogHook::Clear();
    Click(*f, "Button2");
    EXPECT_EQ(winlib::DialogHook::Errors(), QStringList{"'1,5' is not a valid floating point value"});
    EXPECT_EQ(LabelText(*f, "Label17"), "Ngaz=3");
    EXPECT_EQ(f->Dt->Cell(4, 2), "1,5");
    EXPECT_EQ(f->Dt->Cell(7, 1), "");
    EXPECT_EQ(f->Table().ThCode[0][0], 10);

    SetDecimalSeparator(",");  // the same file on a machine that writes a comma
    winlib::DialogHook::Clear();
    Click(*f, "Button2");
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
    EXPECT_EQ(f->Dt->Cell(7, 2), "15");
}

TEST_F(WindowFileTest, UploadGoesOutEveryHalfSecond)
{
    Write("kr_info_1.txt", Rows(2));
    auto f = Connected();
    Click(*f, "Button2");
    P().ClearUpload();
    Click(*f, "Button5");
    EXPECT_TRUE(f->Timer1->Enabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Timer1->Enabled(); }, 10000));
    QTest::qWait(150);

    const auto events = P().Upload();
    std::string expected = "gG1\t%\t100\t1\t50\t60\t\r" "gG2\t%\t100\t2\t50\t60\t\r" +
                           B({'z', 10, 0, 244, 1, 88, 2, 13, '>', 'z', 20, 0, 244, 1, 88, 2, 13, '>', '>'});
    EXPECT_EQ(P().UploadBytes(), expected);
    ASSERT_EQ(events.size(), 7u);
    // Steps start at rows 0, 1, the records 2 and 4, the last '>' 6; each a
    // timer interval after the one before (wide margins: the machine is shared).
    const size_t starts[] = {0, 1, 2, 4, 6};
    for (size_t i = 1; i < 5; ++i) {
        const double gap = events[starts[i]].Ms - events[starts[i - 1]].Ms;
        EXPECT_GT(gap, 350) << i;
        EXPECT_LT(gap, 1500) << i;
    }
    EXPECT_LT(events[3].Ms - events[2].Ms, 100);  // '>' right after its record
    EXPECT_EQ(LabelText(*f, "Label1"), " OK!");
    EXPECT_EQ(LabelText(*f, "Label20"), "Th: 2");
    EXPECT_EQ(Term().Unknown(), "");
}

// A command clicked while another waits on a silent terminal runs before
// the next step of the upload, as a click's message goes before the timer's.
TEST_F(WindowFileTest, AClickThatCameDuringASilentReadGoesBeforeTheNextStep)
{
    Write("kr_info_1.txt", Rows(2));
    io6::LinkProfile slow = QuickProfile();
    slow.ReadPerByte = 8;  // a silent read lasts 2.1 s
    auto f = Form(slow);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    Click(*f, "Button4");
    ASSERT_TRUE(f->Button5->isEnabled());
    Click(*f, "Button2");
    // SetTime clicked 0.3 s into CE's read.
    std::unique_ptr<testsupport::QueuedInput> setTime;
    f->Link.Record().AddListener([&](const io6::LineEntry& e) {
        if (e.Dir == io6::LineDir::Tx && e.Bytes == "q" && !setTime)
            setTime = std::make_unique<testsupport::QueuedInput>(
                f->windowHandle(), [&] { QTest::mouseClick(f->Button15, Qt::LeftButton); }, 300ms);
    });
    sim.Line().SetFault(devsim::ParseFault("silent*1"));
    sim.Line().ClearLog();
    P().ClearUpload();
    Click(*f, "Button5");             // the first step is due in half a second,
    Button(*f, "Button26")->click();  // while CE waits for a count that does not come
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Timer1->Enabled(); }, 10000));
    QTest::qWait(300);  // the simulator has taken the last '>' in
    ASSERT_TRUE(setTime && setTime->Delivered());

    const std::string line = sim.Line().ReceivedBytes();
    ASSERT_GE(line.size(), 10u);
    EXPECT_EQ(line.substr(0, 2), "qi") << line;  // SetTime's letter right after CE's
    EXPECT_EQ(line[9], 'g') << line;             // then, after its clock, the first step
    // Every step went out, none twice.
    EXPECT_EQ(P().UploadBytes(), "gG1\t%\t100\t1\t50\t60\t\r" "gG2\t%\t100\t2\t50\t60\t\r" +
                                     B({'z', 10, 0, 244, 1, 88, 2, 13, '>', 'z', 20, 0, 244, 1, 88, 2, 13, '>', '>'}));
    EXPECT_EQ(LabelText(*f, "Label1"), " OK!");
}

TEST_F(WindowFileTest, AShorterTableLoadedDuringTheUploadIsSentWhole)
{
    Write("kr_info_1.txt", Rows(6));
    Write("kr_info_2.txt", "1\tNEW\t%\t-\t\t\t\t\r\n");
    auto f = Connected();
    Click(*f, "Button2");
    P().ClearUpload();
    Click(*f, "Button5");
    f->Timer1->SetEnabled(false);  // the steps are taken by hand here
    for (int i = 0; i < 4; ++i)
        f->Timer1Timer();
    f->Edit9->setText("2");
    Click(*f, "Button2");
    int steps = 0;
    for (; steps < 60; ++steps) {
        f->Timer1Timer();
        if (LabelText(*f, "Label1") == " OK!")
            break;
    }
    EXPECT_EQ(steps, 2);  // the new row, its record, the end
    QTest::qWait(400);
    std::string tail = "gNEW\t%\t-\t\t\t\t\r" + B({'z', 0, 0, 0, 0, 0, 0, 13, '>', '>'});
    const std::string all = P().UploadBytes();
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
    EXPECT_EQ(f->Table().ThSent, 1);
}

// A good table, then one whose row 2 range is not a number: its rows 2 and
// on would go out with thresholds of the first table. Nothing goes out.
TEST_F(WindowFileTest, AHalfLoadedTableIsNeverUploaded)
{
    Write("kr_info_1.txt", Rows(3));
    Write("kr_info_2.txt", Rows(1) + "2\tG2\t%\tabc\t5\t6\t7\t\r\n" + Rows(1));
    auto f = Connected();
    Click(*f, "Button2");
    f->Edit9->setText("2");
    Click(*f, "Button2");
    ASSERT_EQ(winlib::DialogHook::Errors(), QStringList{"'abc' is not a valid floating point value"});
    // The box also says where: the file, its line and the column.
    EXPECT_EQ(winlib::DialogHook::Details(), QStringList{"kr_info_2.txt, line 2, column Diap"});
    EXPECT_EQ(f->Dt->Cell(3, 2), "abc");  // the grid as far as the load got

    P().ClearUpload();
    winlib::DialogHook::Clear();
    Click(*f, "Button5");
    ASSERT_EQ(winlib::DialogHook::Errors().size(), 1);
    EXPECT_TRUE(winlib::DialogHook::Errors()[0].startsWith("The table kr_info_2.txt did not load completely"))
        << winlib::DialogHook::Errors()[0].toStdString();
    EXPECT_FALSE(f->Timer1->Enabled());
    QTest::qWait(700);
    EXPECT_EQ(P().UploadBytes(), "");
    EXPECT_EQ(Term().Unknown(), "");

    // A table that loads whole may go again.
    Write("kr_info_2.txt", Rows(1));
    Click(*f, "Button2");
    P().ClearUpload();
    Click(*f, "Button5");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Timer1->Enabled(); }, 5000));
    QTest::qWait(300);  // the simulator has taken in the last '>'
    EXPECT_EQ(LabelText(*f, "Label1"), " OK!");
    EXPECT_EQ(P().UploadBytes(), "gG1\t%\t100\t1\t50\t60\t\r" + B({'z', 10, 0, 244, 1, 88, 2, 13, '>', '>'}));
}

TEST_F(WindowFileTest, AFailedLoadDuringTheUploadStopsIt)
{
    Write("kr_info_1.txt", Rows(4));
    Write("kr_info_2.txt", Rows(1) + "2\tG2\t%\t100\t1\tx\t7\t\r\n");
    auto f = Connected();
    Click(*f, "Button2");
    Click(*f, "Button5");
    f->Timer1->SetEnabled(false);  // the steps are taken by hand here
    f->Timer1Timer();
    f->Edit9->setText("2");
    Click(*f, "Button2");
    QTest::qWait(300);  // the simulator has taken the first row in
    P().ClearUpload();
    f->Timer1->SetEnabled(true);
    f->Timer1Timer();
    EXPECT_FALSE(f->Timer1->Enabled());
    EXPECT_EQ(LabelText(*f, "Label1"), " Stopped!");
    EXPECT_NE(f->PortError->text().indexOf("did not load completely"), -1);
    QTest::qWait(100);
    EXPECT_EQ(P().UploadBytes(), "");
}

// The line pulled part-way through an upload: the window says so where it
// would have said " OK!", and the thresholds shown are those that went out.
TEST_F(WindowFileTest, ALostLineEndsTheUploadWithoutOk)
{
    Write("kr_info_1.txt", Rows(8));
    auto f = Connected();
    Click(*f, "Button2");
    Click(*f, "Button5");
    f->Timer1->SetEnabled(false);
    f->Timer1->SetEnabled(true);
    for (int i = 0; i < 2; ++i)
        f->Timer1Timer();
    sim.Line().Vanish();
    // The simulator's thread may still be waiting on its end of the line;
    // the line is gone once that wait is over.
    QTest::qWait(300);
    for (int i = 0; i < 20 && f->Timer1->Enabled(); ++i)
        f->Timer1Timer();
    EXPECT_FALSE(f->Timer1->Enabled());
    EXPECT_EQ(LabelText(*f, "Label1"), " Port lost!");
    EXPECT_EQ(LabelText(*f, "Label20"), "Th");
    const QString why = f->PortError->text();
    EXPECT_TRUE(why.startsWith("Port lost: " + QString::fromStdString(sim.Path()))) << why.toStdString();
    EXPECT_NE(why.indexOf("after 2 of 8 rows and 0 threshold records"), -1) << why.toStdString();
}

TEST_F(WindowFileTest, AnUploadWithNoPortSaysSo)
{
    Write("kr_info_1.txt", Rows(1));
    auto f = Connected();
    Click(*f, "Button2");
    ::setenv("IO6_COM1", "/nonexistent/vs-port", 1);
    Click(*f, "Button4");  // the buttons stay enabled with no port behind them
    Click(*f, "Button5");
    f->Timer1Timer();
    EXPECT_FALSE(f->Timer1->Enabled());
    EXPECT_EQ(LabelText(*f, "Label1"), " No port!");
}

}  // namespace
