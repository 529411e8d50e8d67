// cardbuf's window on the offscreen platform, against the simulated terminal.
#include "cards_sim.h"
#include "fast_link.h"
#include "line_window.h"
#include "ports_check.h"
#include "reason_check.h"
#include "velmar_main_420.h"
#include "combo_box.h"
#include "dialogs.h"
#include "reason_line.h"
#include "string_grid.h"
#include "timer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

using cardbuf::TForm1;

namespace {

using cardbuf::BufferCellText;
using cardbuf::IdCellText;
using devsim::CardTerminal;


// Fixture for the window tests: a simulated terminal sits on a serial line, and a real form talks
// to it through the port the environment names. Tests press buttons and call Timer1Timer() by
// hand, then compare labels, grid rows and the bytes the terminal received. The simulator is
// declared before the form, so it outlives the form even without TearDown.
class CardWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Com1 and Com3 lead to the same simulated terminal, so a test can switch ports and still
        // get answers. Com2 names a device that does not exist, which gives the failing open.
        setenv("IO6_COM1", sim.Path().c_str(), 1);
        setenv("IO6_COM2", "/nonexistent/ttyCARD", 1);
        setenv("IO6_COM3", sim.Path().c_str(), 1);
        // The handler answers true at once, so no modal box can block the run. Tests look up the
        // messages afterwards through DialogHook::Errors().
        winlib::DialogHook::Install([](const QString&) { return true; });
        // Rows are compared word for word with Words(n), also after several ticks, so the buffers
        // must not change between reads.
        terminal().SetFrozen(true);
        for (int n = 1; n <= 8; ++n)
            terminal().SetBuffer(n, Words(n));
        form = std::make_unique<TForm1>(FastCardProfile());
        // Activation switches off Timer1, which is enabled from construction. From here ticks come
        // from the test until Start is pressed.
        form->ActivateNow();
    }
    void TearDown() override
    {
        // The form goes first, while the dialog hook and the simulated line are still there for
        // whatever its destructor does.
        form.reset();
        winlib::DialogHook::Remove();
        unsetenv("IO6_COM2");
        unsetenv("IO6_COM3");
    }

    CardTerminal& terminal() { return sim.As<CardTerminal>(); }
    // Looks a control up by its object name. The check is an EXPECT because ASSERT macros need a
    // function returning void; a missing control is therefore reported by name and null is
    // returned, and a caller wanting to stop there adds its own ASSERT_NE.
    template <class T>
    T* Find(const char* name)
    {
        T* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char* label) { return Find<QLabel>(label)->text(); }
    winlib::TStringGrid* Grid(const char* name) { return Find<winlib::TStringGrid>(name); }
    void Click(const char* button) { Find<QPushButton>(button)->click(); }
    void SetEdit(const char* edit, const QString& text) { Find<QLineEdit>(edit)->setText(text); }
    // Opens the port chosen in Cci, Com1 unless the test picked another. A failed ASSERT_EQ
    // returns from this helper, not from the test that called it.
    void Open()
    {
        Click("Button4");
        ASSERT_EQ(Text("Label3"), "Com: 1") << form->Link.LastError();
    }
    // The sixteen data cells of row r, counted from 1 as the cards are. Column 0 holds the row
    // heading and is left out.
    QStringList Row(const char* grid, int r)
    {
        QStringList cells;
        for (int c = 1; c <= 16; ++c)
            cells << Grid(grid)->Cell(c, r);
        return cells;
    }
    // Expected texts come from the window's own cell formatting, so a mismatch points at wrong
    // data or a wrong row rather than at the number format.
    static QStringList Texts(const CardTerminal::Buffer& words)
    {
        QStringList t;
        for (uint16_t w : words)
            t << QString::fromStdString(BufferCellText(w));
        return t;
    }
    static QStringList Texts(const CardTerminal::Identifier& id)
    {
        QStringList t;
        for (uint8_t b : id)
            t << QString::fromStdString(IdCellText(b));
        return t;
    }
    // A blanked row holds one space per cell, while a row not yet written holds empty strings.
    // Tests use the difference to tell whether Start or ReadID touched a row.
    static QStringList Blank() { return QStringList(16, " "); }
    // What the terminal's line has received since the last ClearLog(). A read request is 8 bytes
    // long, so the size divided by 8 gives the number of requests.
    std::string Sent() { return sim.Line().ReceivedBytes(); }

    devsim::Simulator sim{std::make_unique<CardTerminal>(1)};
    std::unique_ptr<TForm1> form;
};

TEST_F(CardWindow, ControlsWhereTheDesignPutsThem)
{
    EXPECT_EQ(form->windowTitle(), "cardbuf");
    EXPECT_EQ(form->objectName(), "Form1");
    // Expected geometry and text. The grids ID and Dt match none of the three casts below, so
    // their empty text is not compared.
    const struct {
        const char* name;
        int x, y, w, h;
        QString text;
    } sized[] = {
        {"Edit17", 560, 24, 41, 21, "1"},     {"Cci", 168, 24, 73, 21, "ComPort"},
        {"ComboBox1", 264, 24, 65, 21, "9600"}, {"Button4", 368, 24, 75, 25, "Open"},
        {"Edit1", 24, 144, 33, 21, "1"},      {"Button1", 16, 176, 65, 25, "ReadID"},
        {"ID", 96, 80, 625, 177, ""},         {"Edit2", 32, 320, 41, 21, "1"},
        {"Button2", 24, 352, 49, 25, "Start"}, {"Button3", 24, 384, 49, 25, "Stop"},
        {"Dt", 96, 280, 625, 177, ""},
    };
    for (const auto& c : sized) {
        QWidget* w = Find<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(c.x, c.y, c.w, c.h)) << c.name;
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(e->text(), c.text) << c.name;
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), c.text) << c.name;
        } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
            EXPECT_EQ(cb->currentText(), c.text) << c.name;
        }
    }
    const struct {
        const char* name;
        int x, y;
        QString text;
    } labels[] = {
        {"Label1", 480, 32, "IDterminal"}, {"Label7", 280, 56, "V"},     {"Label3", 368, 56, "Com"},
        {"Label8", 24, 120, "N(card):"},   {"Label5", 32, 296, "Card"},  {"Label2", 32, 424, "nb"},
        {"Label6", 24, 456, "Count:"},     {"Label11", 664, 464, "ver.1.07"},
    };
    // Labels are checked by position and text but not by size.
    for (const auto& l : labels) {
        QLabel* w = Find<QLabel>(l.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pos(), QPoint(l.x, l.y)) << l.name;
        EXPECT_EQ(w->text(), l.text) << l.name;
    }
    EXPECT_EQ(Find<winlib::TComboBox>("Cci")->count(), 8);
    // Items count from 0 while ports count from 1: item 7 is Com8.
    EXPECT_EQ(Find<winlib::TComboBox>("Cci")->itemText(7), "Com8");
    EXPECT_EQ(Find<winlib::TComboBox>("ComboBox1")->itemText(6), "57600");
}

TEST_F(CardWindow, StartUpValues)
{
    EXPECT_EQ(form->ComSpeed, 9600);
    EXPECT_EQ(form->Link.NCom, 1);
    EXPECT_EQ(form->Link.DevAddr, 1);
    EXPECT_EQ(form->CardCount, 1);
    EXPECT_EQ(form->CardNo, 1);
    EXPECT_FALSE(form->Polling);
    EXPECT_EQ(form->PollCount, 0);
    EXPECT_FALSE(Find<winlib::TTimer>("Timer1")->Enabled());
    EXPECT_EQ(Find<winlib::TTimer>("Timer1")->interval(), 1000);

    for (const char* name : {"ID", "Dt"}) {
        winlib::TStringGrid* g = Grid(name);
        // One heading column plus 16 cells, and below it one heading row plus 8 cards.
        EXPECT_EQ(g->ColCount(), 17);
        EXPECT_EQ(g->RowCount(), 9);
        EXPECT_EQ(g->Cell(0, 0), "") << name;
        for (int c = 0; c < 17; ++c)
            EXPECT_EQ(g->columnWidth(c), 35) << name;
        for (int c = 1; c <= 16; ++c)
            EXPECT_EQ(g->Cell(c, 0), QString(" %1").arg(c)) << name;
        for (int r = 1; r <= 8; ++r) {
            EXPECT_EQ(g->Cell(0, r), QString(" %1").arg(r)) << name;
            // rowHeight() does not count the heading row, so grid row 1 is its row 0.
            // columnWidth() above does count the heading column.
            EXPECT_EQ(g->rowHeight(r - 1), 18) << name;
            for (int c = 1; c <= 16; ++c)
                EXPECT_EQ(g->Cell(c, r), "") << name;
        }
    }
}

// A plain TEST, because the fixture's SetUp has already activated its form and the state before
// activation would be gone.
TEST(CardWindowCreation, TimerRunsUntilTheWindowIsActivated)
{
    TForm1 form(FastCardProfile());
    auto* timer = form.findChild<winlib::TTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->Enabled());
    // A tick before Start does nothing.
    form.Timer1Timer();
    EXPECT_EQ(form.PollCount, 0);
    form.ActivateNow();
    EXPECT_FALSE(timer->Enabled());
}

TEST_F(CardWindow, PortAndSpeedChoices)
{
    auto* rate = Find<winlib::TComboBox>("ComboBox1");
    rate->Pick(4);
    EXPECT_EQ(form->ComSpeed, 19200);
    EXPECT_EQ(Text("Label7"), "19200");
    QTest::keyClicks(rate->lineEdit(), "5");  // typed: no item, the rate stays
    EXPECT_EQ(form->ComSpeed, 19200);
    EXPECT_EQ(Text("Label7"), "19200");

    auto* port = Find<winlib::TComboBox>("Cci");
    // Item 2 is Com3, which the fixture also leads to the simulator, so the open below succeeds.
    port->Pick(2);
    EXPECT_EQ(form->Link.NCom, 3);
    Click("Button4");
    EXPECT_EQ(Text("Label3"), "Com: 3");
    QTest::keyClicks(port->lineEdit(), "x");
    EXPECT_EQ(form->Link.NCom, 3);
}

TEST_F(CardWindow, APortChosenInPortsIsReadAtStartAndIsWhatOpenOpens)
{
    // The terminal on Com4, as the Ports dialog of any of the four stored it.
    const testsupport::StoredPortChoices stored({{4, sim.Path()}});
    // The fixture's form was built before the choice was stored. A new one is needed to show that
    // the stored port is read at start.
    form = std::make_unique<TForm1>(FastCardProfile());
    form->show();
    form->ActivateNow();
    auto* ports = Find<winlib::TComboBox>("Cci");
    ports->Pick(3);
    Click("Button4");
    EXPECT_EQ(Text("Label3"), "Com: 4") << form->Link.LastError();
    EXPECT_EQ(form->Link.OpenDevice(), sim.Path());
    Find<winlib::TComboBox>("ComboBox1")->Pick(6);
    testsupport::ExpectPortsDialog(*form, ports, 4, sim.Path(), 57600);
}

TEST_F(CardWindow, FailedOpenSaysWhyBesideItsText)
{
    // Item 1 is Com2, the device that does not exist.
    Find<winlib::TComboBox>("Cci")->Pick(1);
    Click("Button4");
    EXPECT_EQ(Text("Label3"), "Error open COM");
    EXPECT_TRUE(Find<QLabel>("Label3")->toolTip().contains("/nonexistent/ttyCARD"));
    EXPECT_TRUE(form->StatusText().contains("/nonexistent/ttyCARD"));
    // The reason appears in the label's tooltip and the status line, without a dialog.
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
    // Exchanges without a port send nothing and read nothing.
    form->Button2Click();
    form->Timer1Timer();
    EXPECT_EQ(Text("Label2"), "0");
    EXPECT_EQ(Sent(), "");
}

// A reason longer than the line under grid Dt: cut with "…", whole a
// tooltip or a click away, clear of the version beside it.
TEST_F(CardWindow, AReasonLongerThanItsLineIsCutVisiblyAndWholeOnAClick)
{
    const std::string port = "/dev/serial/by-id/usb-Some_Maker_RS-485_Adapter_with_a_rather_long_name_0123456789"
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ-if00-port0";
    // The variable changes after the form was built, and the reason must still carry the new path.
    setenv("IO6_COM2", port.c_str(), 1);
    form->show();
    Find<winlib::TComboBox>("Cci")->Pick(1);
    Click("Button4");
    ASSERT_EQ(Text("Label3"), "Error open COM");
    const QString whole = Find<QLabel>("Label3")->toolTip();
    ASSERT_TRUE(whole.startsWith(QString::fromStdString(port))) << whole.toStdString();
    auto* status = Find<winlib::TReasonLine>("Status");
    EXPECT_TRUE(status->Cut());
    testsupport::ExpectReasonReachable(status, whole);
    EXPECT_EQ(form->StatusText(), whole);
}

TEST_F(CardWindow, ReadIdFillsTheRowsUpToTheCount)
{
    Open();
    SetEdit("Edit1", "8");
    Click("Button1");
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(Row("ID", r), Texts(CardTerminal::SampleIdentifier(r))) << "card " << r;
    // Eight cards, one request of 8 bytes for each: 64.
    EXPECT_EQ(Sent().size(), 64u);

    SetEdit("Edit1", "2");
    Click("Button1");
    EXPECT_EQ(Row("ID", 2), Texts(CardTerminal::SampleIdentifier(2)));
    // Rows past the new count are blanked, so identifiers from the earlier read of eight do not
    // stay beside the fresh ones.
    for (int r = 3; r <= 8; ++r)
        EXPECT_EQ(Row("ID", r), Blank()) << "card " << r;
}

TEST_F(CardWindow, ReadIdWithCountZeroOnlyBlanks)
{
    Open();
    Click("Button1");  // card 1, so that there is something to blank
    EXPECT_EQ(Row("ID", 1), Texts(CardTerminal::SampleIdentifier(1)));
    // Drops the request for card 1, so the final check sees just what the second click sent.
    sim.Line().ClearLog();
    SetEdit("Edit1", "0");
    Click("Button1");
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(Row("ID", r), Blank()) << "card " << r;
    EXPECT_EQ(Grid("ID")->Cell(1, 0), " 1");
    EXPECT_EQ(Grid("ID")->Cell(0, 1), " 1");
    // Leaves time for a stray request to arrive before checking that there was none.
    QTest::qWait(30);
    EXPECT_EQ(Sent(), "");
}

TEST_F(CardWindow, ReadIdPastEightSaysWhereTheCardsWent)
{
    Open();
    SetEdit("Edit1", "10");
    Click("Button1");
    // Cards 9 and 10 are requested too, though the grid has no row for them: 10 times 8 bytes.
    EXPECT_EQ(Sent().size(), 80u);
    EXPECT_EQ(Row("ID", 8), Texts(CardTerminal::SampleIdentifier(8)));
    EXPECT_EQ(form->StatusText(), "Cards 9 to 10 have no row in the grid (identifiers in the tooltip)");
    EXPECT_TRUE(Find<QLabel>("Status")->toolTip().contains("\nCard 10: "));

    // A mistyped count: card 9 (its registers lie in card 1's buffer) stays
    // silent, and the reads end there instead of running for hours.
    terminal().SetSilentCard(1);
    sim.Line().ClearLog();
    SetEdit("Edit1", "2000000000");
    Click("Button1");
    // Nine requests of 8 bytes: cards 1 to 9 are asked once, and the silent card 9 is not asked
    // again.
    EXPECT_EQ(Sent().size(), 72u);
    EXPECT_EQ(form->StatusText(),
              "Card 9 did not answer, so cards 10 to 128 were not asked; cards above 128 would repeat the "
              "registers of cards 1 to 128 and were not asked");
    EXPECT_EQ(Row("ID", 2), Texts(CardTerminal::SampleIdentifier(2)));
}

TEST_F(CardWindow, StartStopAndTheTickCounter)
{
    Open();
    Click("Button2");
    EXPECT_TRUE(form->Polling);
    EXPECT_TRUE(Find<winlib::TTimer>("Timer1")->Enabled());
    EXPECT_EQ(Row("Dt", 1), Blank());

    // Called directly, so the test need not wait out the timer's one second interval.
    form->Timer1Timer();
    form->Timer1Timer();
    EXPECT_EQ(Text("Label6"), "2");
    // The length of a whole Modbus reply: address, function and byte count make 3, 16 words make
    // 32, and the CRC makes 2, together 37.
    EXPECT_EQ(Text("Label2"), "37");
    EXPECT_EQ(Row("Dt", 1), Texts(Words(1)));
    EXPECT_EQ(Sent().size(), 16u);

    Click("Button3");
    EXPECT_FALSE(form->Polling);
    EXPECT_FALSE(Find<winlib::TTimer>("Timer1")->Enabled());
    EXPECT_EQ(form->PollCount, 0);
    EXPECT_EQ(Text("Label6"), "2");  // labels keep their texts
    EXPECT_EQ(Row("Dt", 1), Texts(Words(1)));
    form->Timer1Timer();  // a tick after Stop does nothing
    EXPECT_EQ(Sent().size(), 16u);

    Click("Button2");
    EXPECT_EQ(Row("Dt", 1), Blank());
    form->Timer1Timer();
    // Stop set the count to 0, so the first tick after the new Start shows 1.
    EXPECT_EQ(Text("Label6"), "1");
    Click("Button3");
    Click("Button3");  // Stop while stopped resets the count only
    EXPECT_EQ(form->PollCount, 0);
}

TEST_F(CardWindow, TheTimerPollsOnItsOwn)
{
    Open();
    Click("Button2");
    // Generous: the first tick is due after one second.
    QTRY_VERIFY_WITH_TIMEOUT(form->PollCount >= 2, 10000);
    Click("Button3");
    EXPECT_EQ(Row("Dt", 1), Texts(Words(1)));
    // The number of ticks by now depends on timing, so the check asks for whole requests and at
    // least two of them.
    EXPECT_EQ(Sent().size() % 8, 0u);
    EXPECT_GE(Sent().size(), 16u);
}

TEST_F(CardWindow, ChangingTheCardWhilePolling)
{
    Open();
    Click("Button2");
    form->Timer1Timer();
    EXPECT_EQ(Row("Dt", 1), Texts(Words(1)));

    SetEdit("Edit2", "3");
    form->Timer1Timer();
    // The new number in Edit2 takes effect at the tick, which reads card 3 and fills row 3.
    EXPECT_EQ(form->CardNo, 3);
    EXPECT_EQ(Row("Dt", 3), Texts(Words(3)));
    EXPECT_EQ(Row("Dt", 1), Texts(Words(1)));  // the former card keeps its last texts
    EXPECT_EQ(Text("Label6"), "2");

    // Start blanks the row of the card held, not the one just typed.
    SetEdit("Edit2", "5");
    Click("Button2");
    EXPECT_EQ(Row("Dt", 3), Blank());
    // Row 5 still has its empty strings; a blanked row would hold spaces.
    EXPECT_EQ(Row("Dt", 5), QStringList(16, ""));
}

TEST_F(CardWindow, TickWithoutAWholeNumberInEdit2KeepsPolling)
{
    Open();
    Click("Button2");
    form->Timer1Timer();
    sim.Line().ClearLog();

    SetEdit("Edit2", "x");
    form->Timer1Timer();
    form->Timer1Timer();
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());  // no box a second
    EXPECT_EQ(form->StatusText(), "Card: 'x' is not a valid integer value");
    EXPECT_EQ(form->CardNo, 1);
    // A tick that cannot read the card number is not counted, so the two above leave the count at
    // 1.
    EXPECT_EQ(Text("Label6"), "1");
    EXPECT_TRUE(form->Polling);
    EXPECT_TRUE(Find<winlib::TTimer>("Timer1")->Enabled());
    QTest::qWait(30);
    EXPECT_EQ(Sent(), "");

    SetEdit("Edit2", "2");
    form->Timer1Timer();
    EXPECT_EQ(Text("Label6"), "2");
    EXPECT_EQ(Row("Dt", 2), Texts(Words(2)));
    // The next good tick clears the message.
    EXPECT_EQ(form->StatusText(), "");
}

TEST_F(CardWindow, CardWithoutARowIsReadButNotAsked)
{
    Open();
    Click("Button2");
    form->Timer1Timer();
    sim.Line().ClearLog();
    for (const char* card : {"0", "9", "-3"}) {
        SetEdit("Edit2", card);
        // On the second pass the card held is 0, whose row number is that of the headings, and on
        // the third it is 9, past the last row. Blanking must leave the headings alone in both
        // cases.
        Click("Button2");  // blanks the row of the card held before
        form->Timer1Timer();
        EXPECT_EQ(Text("Label2"), "0") << card;
        EXPECT_TRUE(form->StatusText().contains("nothing was sent")) << card;
    }
    // One tick for card 1 and three without a row. These count, unlike ticks with an unreadable
    // number, and pressing Start again while polling does not reset the count.
    EXPECT_EQ(Text("Label6"), "4");
    for (int c = 1; c <= 16; ++c)
        EXPECT_EQ(Grid("Dt")->Cell(c, 0), QString(" %1").arg(c));  // headings stay
    EXPECT_EQ(Sent(), "");
}

TEST_F(CardWindow, SilentCardShowsZeroBytesAndTheOldBuffer)
{
    Open();
    terminal().SetSilentCard(2);
    Click("Button2");
    form->Timer1Timer();
    SetEdit("Edit2", "2");
    form->Timer1Timer();
    EXPECT_EQ(Text("Label2"), "0");
    // Without a reply the last words read stay in the buffer and are shown in the new card's row.
    // The 0 in Label2 is what tells them from a fresh reading.
    EXPECT_EQ(Row("Dt", 2), Texts(Words(1)));
}

TEST_F(CardWindow, EditConversionErrorsKeepTheValues)
{
    Open();
    auto* addr = Find<QLineEdit>("Edit17");
    // Clearing the field already triggers the conversion. The empty text is reported once and the
    // address in use stays 1.
    addr->clear();
    ASSERT_EQ(winlib::DialogHook::Errors().size(), 1);
    EXPECT_EQ(winlib::DialogHook::Errors()[0], "'' is not a valid integer value");
    EXPECT_EQ(form->Link.DevAddr, 1);
    QTest::keyClicks(addr, "7");
    EXPECT_EQ(form->Link.DevAddr, 7);

    // The terminal must take the new address too, or the request to address 7 would go unanswered.
    terminal().SetAddress(7);
    Click("Button1");
    ASSERT_FALSE(Sent().empty());
    // The first byte of a Modbus request is the device address.
    EXPECT_EQ(uint8_t(Sent()[0]), 7);
    EXPECT_EQ(Row("ID", 1), Texts(CardTerminal::SampleIdentifier(1)));

    winlib::DialogHook::Clear();
    SetEdit("Edit1", "3");
    SetEdit("Edit1", "3a");
    ASSERT_EQ(winlib::DialogHook::Errors().size(), 1);
    EXPECT_EQ(winlib::DialogHook::Errors()[0], "'3a' is not a valid integer value");
    EXPECT_EQ(form->CardCount, 3);
    // The dollar sign marks hexadecimal, as in Pascal, so $A is 10.
    SetEdit("Edit1", "$A");
    EXPECT_EQ(form->CardCount, 10);
}

TEST_F(CardWindow, ClosingTheWindowWritesTheClosingRegister)
{
    Open();
    Click("Button2");
    form->show();
    form->close();
    // Waits up to 2 seconds, in 100 steps of 20 ms. Sleeping runs no Qt events, so the closing
    // write has to go out without this thread's event loop.
    for (int i = 0; i < 100 && terminal().ClosingWrites() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(terminal().ClosingWrites(), 1);
    // Modbus function 06 to device 1: register 0x3015 is set to 1, followed by the CRC. No tick
    // ran after Start, so this frame is the whole traffic.
    EXPECT_EQ(Hex(Sent()), "01 06 30 15 00 01 56 CE");
    EXPECT_FALSE(Find<winlib::TTimer>("Timer1")->Enabled());
}

TEST_F(CardWindow, ClosingWithoutAPortSendsNothing)
{
    form->show();
    form->close();
    QTest::qWait(50);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
}

// The program hands its card map to its line monitor: the Line window names
// the requests and replies of ReadID by card.
TEST_F(CardWindow, TheLineWindowNamesTheTrafficByTheCardMap)
{
    Open();
    Click("Button1");
    auto* monitor = Find<winlib::LineMonitor>("LineMonitor");
    ASSERT_NE(monitor, nullptr);
    // Opened after the exchange, so the monitor must have kept the lines from before its window
    // was shown.
    monitor->Open();
    monitor->Window()->Pull();
    QStringList meanings;
    for (const auto& r : monitor->Window()->Model()->Rows())
        meanings << QString::fromStdString(r.Meaning);
    ASSERT_EQ(meanings.size(), 3) << meanings.join("\n").toStdString();
    // Row 1 is the request and row 2 the reply. Eight registers carry 16 bytes, one for each cell
    // of the card's row in grid ID.
    EXPECT_TRUE(meanings[1].startsWith("identifier of card 1: read 8 input registers from 0x3003")) << meanings[1].toStdString();
    EXPECT_TRUE(meanings[2].startsWith("identifier of card 1: 1 -- 21 42")) << meanings[2].toStdString();
}

}  // namespace
