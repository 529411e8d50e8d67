// The event reader's window on the offscreen platform, against the simulated
// terminal on a pseudo-terminal: each button as the operator presses it, what
// reaches the line, and what the window shows ("Save" and its file are in
// save_window_test.cpp).
#include "event_window.h"

#include "ports_check.h"
#include "reason_check.h"
#include "text.h"

using namespace event_window;

namespace {

// --- the window as it opens ----------------------------------------------------------

struct Placed {
    const char* name;
    int x, y, w, h;  // w < 0: sized by its text
    const char* text;
};

TEST_F(EventWindow, OpensWithTheDesignersControlsAndStartUpValues)
{
    EXPECT_EQ(form->windowTitle(), "Halvex");
    EXPECT_EQ(form->ClientSize(), QSize(608 - 16, 418 - 39));  // client area of the outer 608 x 418

    const Placed controls[] = {
        {"T", 32, 16, 137, 20, "Halvex Event"},      {"cci", 32, 48, 73, 21, "Com1"},
        {"ComboBox1", 120, 48, 65, 21, "9600"},      {"Label10", 24, 80, -1, -1, "Com:"},
        {"Label18", 88, 80, -1, -1, "9600"},         {"Label13", 160, 80, -1, -1, "L"},
        {"Button15", 24, 104, 57, 25, "SetTime"},    {"Button4", 120, 104, 65, 25, "Connect"},
        {"Button16", 24, 144, 57, 25, "ReadTime"},   {"Button27", 120, 144, 49, 25, "Res CE"},
        {"Button26", 48, 184, 41, 25, "CE"},         {"Edit1", 120, 184, 41, 19, ""},
        {"Button28", 48, 224, 105, 25, "Read Event"}, {"Button1", 24, 272, 75, 25, "Save"},
        {"Edit2", 120, 272, 49, 21, "1"},            {"Label9", 16, 312, -1, -1, "Time:"},
        {"Label11", 24, 328, -1, -1, "Er"},          {"Label12", 24, 344, -1, -1, "nb"},
        {"Label8", 16, 360, -1, -1, "ver.2.41"},     {"Dt", 208, 24, 337, 345, nullptr},
    };
    for (const Placed& p : controls) {
        QWidget* w = Find<QWidget>(p.name);
        ASSERT_NE(w, nullptr);
        if (p.w < 0)
            EXPECT_EQ(w->pos(), QPoint(p.x, p.y)) << p.name;
        else
            EXPECT_EQ(w->geometry(), QRect(p.x, p.y, p.w, p.h)) << p.name;
        if (!p.text)
            continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QPushButton*>(w))
            text = b->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            text = e->text();
        else if (auto* c = qobject_cast<QComboBox*>(w))
            text = c->currentText();
        EXPECT_EQ(text, p.text) << p.name;
    }

    QStringList ports, speeds;
    for (int i = 0; i < form->cci->count(); ++i)
        ports << form->cci->itemText(i);
    for (int i = 0; i < form->ComboBox1->count(); ++i)
        speeds << form->ComboBox1->itemText(i);
    EXPECT_EQ(ports, (QStringList{"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"}));
    EXPECT_EQ(speeds, (QStringList{"1200", "2400", "4800", "9600", "19200"}));

    // Only Connect, the two lists and the two edits can be used before a good probe.
    EXPECT_TRUE(CommandsEnabled(false));
    for (const char* name : {"Button4", "cci", "ComboBox1", "Edit1", "Edit2"})
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_EQ(form->ComSpeed, 9600);
    EXPECT_EQ(form->Link.NCom, 1);
    EXPECT_EQ(form->EventCount, 0);

    EXPECT_EQ(Row(0), (std::vector<std::string>{"  N", "   Time", "   A/D", " Ch/Card-ID", " Concentr."}));
    EXPECT_EQ(form->Dt->ColCount(), 5);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(form->Dt->columnWidth(c), (std::array{38, 101, 37, 63, 72})[size_t(c)]);
    EXPECT_EQ(form->Dt->verticalHeader()->defaultSectionSize(), 16);
    // One visible row for every event a full log can hold.
    EXPECT_EQ(form->Dt->RowCount(), 256);
    EXPECT_EQ(form->Dt->rowCount(), 255);
    EXPECT_TRUE(LineStaysQuiet());

    // Focus passing through the untouched lists is no choice.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->cci->setFocus();
    QTest::qWait(10);
    form->ComboBox1->setFocus();
    QTest::qWait(10);
    form->Button4->setFocus();
    QTest::qWait(10);
    EXPECT_EQ(form->Label10->text(), "Com:");
    EXPECT_EQ(form->Label18->text(), "9600");
    EXPECT_EQ(form->cci->ItemIndex(), -1);
}

TEST_F(EventWindow, PortAndSpeedChoicesTakeEffectAtTheNextConnect)
{
    form->cci->Pick(2);
    EXPECT_EQ(form->Link.NCom, 3);
    EXPECT_EQ(form->Label10->text(), "Com: 3");
    // Typing leaves the port and writes the same text again.
    form->Label10->SetCaption("x");
    QTest::keyClicks(form->cci->lineEdit(), "7");
    EXPECT_EQ(form->Link.NCom, 3);
    EXPECT_EQ(form->Label10->text(), "Com: 3");

    form->ComboBox1->Pick(4);
    EXPECT_EQ(form->ComSpeed, 19200);
    EXPECT_EQ(form->Label18->text(), "19200");
    QTest::keyClicks(form->ComboBox1->lineEdit(), "0");
    EXPECT_EQ(form->ComSpeed, 19200);
    EXPECT_EQ(form->Label18->text(), "19200");
    form->ComboBox1->Pick(0);
    EXPECT_EQ(form->Label18->text(), "1200");
    form->ComboBox1->Pick(4);
    EXPECT_EQ(form->Link.hCom, io6::TComLink::NoPort);  // nothing opened yet

    form->cci->Pick(0);
    Click("Button4");
    EXPECT_EQ(form->Label13->text(), "OK");
    termios t{};
    ASSERT_EQ(::tcgetattr(form->Link.hCom, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));
}

TEST_F(EventWindow, APortChosenInPortsIsReadAtStartAndIsWhatConnectOpens)
{
    // The terminal on Com3, as the Ports dialog of any of the four stored it.
    const testsupport::StoredPortChoices stored({{3, Line().Path()}});
    form = std::make_unique<TForm1>(QuickProfile());
    form->show();
    form->ActivateNow();
    form->cci->Pick(2);
    Click("Button4");
    EXPECT_EQ(form->Label13->text(), "OK");
    EXPECT_EQ(form->Link.OpenDevice(), Line().Path());
    form->ComboBox1->Pick(4);
    testsupport::ExpectPortsDialog(*form, form->cci, 3, Line().Path(), 19200);
}

// --- Connect ----------------------------------------------------------------------------

TEST_F(EventWindow, AGoodProbeEnablesTheCommandsForGood)
{
    form->Label10->SetCaption("Com:");
    Click("Button4");
    EXPECT_EQ(Received(1), "t");
    EXPECT_EQ(form->Label10->text(), "Com: 1");
    EXPECT_EQ(form->Label13->text(), "OK");
    EXPECT_EQ(form->Label12->text(), "1");
    EXPECT_EQ(form->Label11->text(), "");
    EXPECT_TRUE(CommandsEnabled(true));

    // A later Connect to a port that is not there, or to a silent one, disables nothing.
    form->cci->Pick(1);
    Click("Button4");
    EXPECT_EQ(form->Label11->text(), "Error open COM");
    EXPECT_TRUE(CommandsEnabled(true));
    EXPECT_EQ(form->Label13->text(), "OK");
    form->cci->Pick(0);
    Line().SetFault(devsim::ParseFault("silent*1"));
    Click("Button4");
    EXPECT_EQ(form->Label11->text(), QString::fromUtf8("Соединение отсутствует..."));
    EXPECT_TRUE(CommandsEnabled(true));
    EXPECT_TRUE(DialogHook::Errors().isEmpty());
}

TEST_F(EventWindow, APortThatWillNotOpenShowsTheErrorTextAndTheReason)
{
    form->cci->Pick(1);
    Click("Button4");
    EXPECT_EQ(form->Label11->text(), "Error open COM");
    // Label10 is set only once the port is open.
    EXPECT_EQ(form->Label10->text(), "Com: 2");
    const QString reason = form->Label11->toolTip();
    EXPECT_TRUE(reason.contains(NoPort)) << reason.toStdString();
    EXPECT_TRUE(reason.contains("No such file or directory")) << reason.toStdString();
    EXPECT_EQ(form->LinkReason->toolTip(), reason);
    EXPECT_FALSE(form->LinkReason->text().isEmpty());
    EXPECT_LE(form->LinkReason->width(), 184);  // stays clear of the grid
    EXPECT_TRUE(CommandsEnabled(false));
    EXPECT_EQ(form->Label13->text(), "L");
    EXPECT_TRUE(LineStaysQuiet());

    // The reason goes once a port opens; Label11 only with a good probe.
    form->cci->Pick(0);
    Click("Button4");
    EXPECT_EQ(form->Label11->text(), "");
    EXPECT_EQ(form->Label11->toolTip(), "");
    EXPECT_EQ(form->LinkReason->text(), "");
}

TEST_F(EventWindow, ASilentTerminalOrAnotherDeviceLeavesTheCommandsDisabled)
{
    Line().SetFault(devsim::ParseFault("silent*1"));
    Click("Button4");
    EXPECT_EQ(Received(1), "t");
    EXPECT_EQ(form->Label11->text(), QString::fromUtf8("Соединение отсутствует..."));
    EXPECT_EQ(form->Label10->text(), "Com: 1");
    EXPECT_EQ(form->Label12->text(), "nb");
    EXPECT_EQ(form->Label13->text(), "L");
    EXPECT_TRUE(form->Label11->toolTip().contains("no answer at 9600 baud")) << form->Label11->toolTip().toStdString();
    EXPECT_TRUE(CommandsEnabled(false));
    EXPECT_NE(form->Link.hCom, io6::TComLink::NoPort);  // the port stays open

    Term().SetProbeReply("x}");
    Click("Button4");
    EXPECT_EQ(form->Label11->text(), "Error device (not 125)");
    EXPECT_TRUE(form->Label11->toolTip().contains("0x78")) << form->Label11->toolTip().toStdString();
    EXPECT_EQ(form->Label13->text(), "L");
    EXPECT_EQ(form->Label12->text(), "nb");
    EXPECT_TRUE(CommandsEnabled(false));

    // A reply that begins with the mark is the terminal, whatever follows.
    Term().SetProbeReply("}v2");
    Click("Button4");
    EXPECT_EQ(form->Label13->text(), "OK");
    EXPECT_EQ(form->Label12->text(), "3");
    EXPECT_EQ(form->Label11->text(), "");
    EXPECT_TRUE(CommandsEnabled(true));
}

// --- the clock ------------------------------------------------------------------------------

TEST_F(EventWindow, SetTimeSendsTheComputersClockAndReadsNothing)
{
    Connect();
    const QString label12 = form->Label12->text(), label9 = form->Label9->text();
    const io6::ClockRecord before = io6::EncodeClock(io6::LocalNow());
    Click("Button15");
    const io6::ClockRecord after = io6::EncodeClock(io6::LocalNow());
    const std::string sent = Received(8);
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[0], 'i');
    const std::string b(sent.begin() + 1, sent.end());
    const auto asText = [](const io6::ClockRecord& c) { return std::string(c.begin(), c.end()); };
    EXPECT_TRUE(b == asText(before) || b == asText(after));
    EXPECT_EQ(form->Label12->text(), label12);
    EXPECT_EQ(form->Label9->text(), label9);

    // The terminal's clock now reads the computer's time.
    Click("Button16");
    EXPECT_EQ(form->Label12->text(), "7");
    const QString shown = form->Label9->text();
    const io6::ClockRecord now = io6::EncodeClock(io6::LocalNow());
    EXPECT_TRUE(shown == winlib::Q(io6::ClockText(now.data())) || shown == winlib::Q(io6::ClockText(after.data())))
        << shown.toStdString();
}

TEST_F(EventWindow, ReadTimeShowsTheClockSecondsFirstAndKeepsAnOldOneOnSilence)
{
    Term().FreezeClock({0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23});
    Connect();
    Click("Button16");
    EXPECT_EQ(Received(1), "u");
    EXPECT_EQ(form->Label9->text(), "Time : 45 30 12 1 25 12 23");
    EXPECT_EQ(form->Label12->text(), "7");

    // A worn clock: bit 7 of seconds and year dropped, nibbles above 9 as numbers.
    Term().FreezeClock({0xA5, 0x5F, 0x23, 0x07, 0x31, 0x12, 0x99});
    Click("Button16");
    EXPECT_EQ(form->Label9->text(), "Time : 25 515 23 7 31 12 19");

    // No reply: the count 0 beside the clock the buffer still holds.
    Line().SetFault(devsim::ParseFault("silent*1"));
    Click("Button16");
    EXPECT_EQ(form->Label12->text(), "0");
    EXPECT_EQ(form->Label9->text(), "Time : 25 515 23 7 31 12 19");
}

// --- the event count ---------------------------------------------------------------------------

TEST_F(EventWindow, CeShowsTheCount)
{
    Term().SetEvents(devsim::SampleLog(12));
    Connect();
    Click("Button26");
    EXPECT_EQ(Received(1), "q");
    EXPECT_EQ(form->EventCount, 12);
    EXPECT_EQ(form->Edit1->text(), "12");
    EXPECT_EQ(form->Label12->text(), "1");
}

TEST_F(EventWindow, ACountThatDoesNotComeIsTakenFromTheLastReply)
{
    Term().FreezeClock({0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23});
    Term().SetEvents(devsim::SampleLog(3));
    Connect();
    Click("Button16");
    Line().SetFault(devsim::ParseFault("silent*1"));
    Click("Button26");
    // The clock's seconds byte, 0x45, is what the buffer begins with.
    EXPECT_EQ(form->Label12->text(), "0");
    EXPECT_EQ(form->EventCount, 0x45);
    EXPECT_EQ(form->Edit1->text(), "69");

    // Read Event after a silent count decodes that many records of the dump.
    Line().SetFault(devsim::ParseFault("silent*1"));
    Click("Button28");
    EXPECT_EQ(form->Edit1->text(), "69");
    EXPECT_EQ(form->Label12->text(), "36");
    const auto log = Term().Events();
    EXPECT_EQ(Row(3), Expected(3, log[2]));
    EXPECT_EQ(Row(69), Expected(69, io6::EventRecord{}));
}

// --- Read Event ------------------------------------------------------------------------------

TEST_F(EventWindow, ReadEventFillsOneRowPerEvent)
{
    const auto log = devsim::SampleLog(40, 3, true);
    Term().SetEvents(log);
    Connect();
    Click("Button28");
    EXPECT_EQ(Received(2), "qe");
    EXPECT_EQ(form->EventCount, 40);
    EXPECT_EQ(form->Edit1->text(), "40");
    EXPECT_EQ(form->Label12->text(), "480");
    for (int k = 1; k <= 40; ++k)
        ASSERT_EQ(Row(k), Expected(k, log[size_t(k - 1)])) << "row " << k;
    EXPECT_EQ(Row(41), (std::vector<std::string>(5, "")));
    EXPECT_EQ(Row(0)[0], "  N");
    EXPECT_TRUE(DialogHook::Errors().isEmpty());
}

TEST_F(EventWindow, AShorterLogLeavesTheOlderRowsBelowIt)
{
    const auto ten = devsim::SampleLog(10, 1);
    const auto five = devsim::SampleLog(5, 2);
    Term().SetEvents(ten);
    Connect();
    Click("Button28");
    Term().SetEvents(five);
    Click("Button28");
    EXPECT_EQ(form->Edit1->text(), "5");
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(Row(k), Expected(k, five[size_t(k - 1)]));
    for (int k = 6; k <= 10; ++k)
        EXPECT_EQ(Row(k), Expected(k, ten[size_t(k - 1)]));

    // An empty log changes no row.
    Term().SetEvents({});
    Click("Button28");
    EXPECT_EQ(form->Edit1->text(), "0");
    EXPECT_EQ(form->Label12->text(), "0");
    EXPECT_EQ(Row(1), Expected(1, five[0]));
}

TEST_F(EventWindow, AShortDumpIsFilledFromWhatTheBufferHeldBefore)
{
    // Nothing read before: the missing records are all zero.
    const auto log = devsim::SampleLog(12, 5);
    Term().SetEvents(log);
    Connect();
    Line().SetFault(devsim::ParseFault("short:30*2"));  // the count whole, the dump cut at 30 bytes
    Click("Button28");
    EXPECT_EQ(form->Edit1->text(), "12");
    EXPECT_EQ(form->Label12->text(), "30");
    EXPECT_EQ(Row(1), Expected(1, log[0]));
    EXPECT_EQ(Row(2), Expected(2, log[1]));
    io6::EventRecord third;
    std::copy(log[2].Bytes.begin(), log[2].Bytes.begin() + 6, third.Bytes.begin());
    EXPECT_EQ(Row(3), Expected(3, third));
    EXPECT_EQ(Row(4), (std::vector<std::string>{" 4", "00.00.00-00.00.00", " A", "0", "0"}));
    EXPECT_EQ(Row(12), (std::vector<std::string>{" 12", "00.00.00-00.00.00", " A", "0", "0"}));

    // After a whole dump, a later short one repeats the older records.
    Click("Button28");
    const auto newer = devsim::SampleLog(12, 6);
    Term().SetEvents(newer);
    Line().SetFault(devsim::ParseFault("short:24*2"));
    Click("Button28");
    EXPECT_EQ(form->Label12->text(), "24");
    EXPECT_EQ(Row(2), Expected(2, newer[1]));
    EXPECT_EQ(Row(3), Expected(3, log[2]));
    EXPECT_EQ(Row(12), Expected(12, log[11]));
}

TEST_F(EventWindow, TheLastEventOfAFullLogHasAVisibleRowAndIsSaved)
{
    const auto log = devsim::SampleLog(255, 9);
    Term().SetEvents(log);
    Connect();
    Click("Button28");
    EXPECT_EQ(form->Edit1->text(), "255");
    EXPECT_EQ(form->Label12->text(), "3060");
    EXPECT_EQ(Row(255), Expected(255, log[254]));
    // It is a row of the table itself, which the operator can scroll to.
    QTableWidgetItem* last = form->Dt->item(254, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(), " 255");
    form->Dt->scrollToItem(last);
    QTest::qWait(10);
    EXPECT_TRUE(form->Dt->viewport()->rect().intersects(form->Dt->visualItemRect(last)));

    Click("Button1");
    ASSERT_TRUE(DialogHook::Errors().isEmpty()) << DialogHook::Errors().join("; ").toStdString();
    std::vector<velmar_event::Cells> rows;
    for (int k = 1; k <= 255; ++k)
        rows.push_back(velmar_event::EventCells(k, log[size_t(k - 1)]));
    EXPECT_EQ(ReadFile("info_event1.txt"), velmar_event::ExportText(rows));
}

// --- Res CE -------------------------------------------------------------------------------------

TEST_F(EventWindow, ResCeAsksFirstAndCancelSendsNothing)
{
    Term().SetEvents(devsim::SampleLog(8));
    Connect();
    Click("Button28");
    Line().ClearLog();
    const auto rows = Row(8);
    answerOk = false;
    Click("Button27");
    EXPECT_EQ(DialogHook::Warnings(), QStringList{" Clear Event ?"});
    EXPECT_TRUE(LineStaysQuiet());
    EXPECT_EQ(Row(8), rows);
    EXPECT_EQ(Term().Events().size(), 8u);
}

TEST_F(EventWindow, ResCeOkClearsTheLogAndEveryEventRowButKeepsTheCount)
{
    Term().SetEvents(devsim::SampleLog(255));
    Connect();
    Click("Button28");
    Line().ClearLog();
    Click("Button27");
    EXPECT_EQ(DialogHook::Warnings(), QStringList{" Clear Event ?"});
    EXPECT_EQ(Received(1), "r");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Line().ReceivedBytes(), "r");  // and no read follows
    EXPECT_TRUE(Term().Events().empty());
    for (int k = 1; k <= 255; ++k)
        ASSERT_EQ(Row(k), (std::vector<std::string>(5, ""))) << "row " << k;
    EXPECT_EQ(Row(0), (std::vector<std::string>{"  N", "   Time", "   A/D", " Ch/Card-ID", " Concentr."}));
    EXPECT_EQ(form->EventCount, 255);
    EXPECT_EQ(form->Edit1->text(), "255");

    // Saving now writes that many lines of empty cells.
    Click("Button1");
    std::string expected = "------------------------\r\n";
    for (int k = 0; k < 255; ++k)
        expected += "\t\t\t\t\t\r\n";
    EXPECT_EQ(ReadFile("info_event1.txt"), expected);
}

// The line pulled before a read: the window says the port is lost, in the
// same words as the other programs, and keeps the Part's own texts.
TEST_F(EventWindow, ALostLineIsSaidWhicheverButtonFindsIt)
{
    Term().SetEvents({KindA});
    Connect();
    const std::string path = sim->Path();
    Line().Vanish();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the simulator lets go of its end
    Click("Button28");
    EXPECT_EQ(form->Label12->text(), "0");
    const QString why = Find<QLabel>("LinkReason")->toolTip();
    EXPECT_TRUE(why.startsWith("Port lost: " + QString::fromStdString(path))) << why.toStdString();
}

// A reason longer than the line the left column has for it: the system's
// words without the device, cut with "…", and all of it a tooltip or a
// click away.
TEST_F(EventWindow, AReasonLongerThanItsLineIsCutVisiblyAndWholeOnAClick)
{
    Connect();
    Line().Vanish();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the simulator lets go of its end
    Click("Button16");  // ReadTime finds the line gone
    const QString whole = form->Label11->toolTip();
    ASSERT_TRUE(whole.startsWith("Port lost: ")) << whole.toStdString();
    EXPECT_FALSE(form->LinkReason->text().startsWith("Port lost: "));  // what follows the first ": "
    EXPECT_TRUE(form->LinkReason->Cut());
    testsupport::ExpectReasonReachable(form->LinkReason, whole);
}

}  // namespace
