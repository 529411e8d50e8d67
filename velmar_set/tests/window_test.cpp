// The configuration window on the offscreen platform, against the simulated
// terminal (or a mute recorder where only the bytes on the line matter): its
// start-up, Connect, and every command but the table's.
#include "set_window.h"

#include "line_window.h"
#include "ports_check.h"
#include "reason_check.h"
#include "combo_box.h"
#include "dialogs.h"

using velmar_set::TForm1;

using namespace set_window;

namespace {

// --- the window at start-up ---------------------------------------------------------

TEST_F(WindowTest, StartUp)
{
    // Form() gives a window with no port opened and nothing picked, so the values below are the
    // state the other tests start from.
    auto f = Form();
    EXPECT_EQ(f->windowTitle(), "Orvel/KR-TSM Setting");
    EXPECT_EQ(f->objectName(), "Form1");
    // The expected client area is 919 by 515, taken from 935 by 554.
    EXPECT_EQ(f->ClientSize(), QSize(935 - 16, 554 - 39));

    // Until Connect succeeds, what CommandButtons() returns must be disabled. ReadFile and Connect
    // are checked apart because they have to work without a terminal.
    for (auto* b : f->CommandButtons())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (const char* name : {"Button2", "Button4"})
        EXPECT_TRUE(Button(*f, name)->isEnabled()) << name;
    for (const char* name : {"Orvel", "TsM"}) {
        auto* r = f->findChild<QRadioButton*>(name);
        // The pointer is used on the next lines, so a missing radio button has to end the test
        // here.
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->isEnabled());
        // Neither mode is preselected. Button1 still has a value to send in this state, as the
        // table in RequestBytesOfEveryCommand shows.
        EXPECT_FALSE(r->isChecked());
    }
    EXPECT_EQ(LabelText(*f, "Label18"), "9600");
    EXPECT_EQ(LabelText(*f, "Label10"), "Com:");
    EXPECT_FALSE(f->Timer1->Enabled());
    EXPECT_EQ(f->Timer1->interval(), 500);
    // The code is 0 although the label already reads 9600: it changes when a rate is picked, and
    // until then Button29 sends 'k' with a zero byte.
    EXPECT_EQ(f->RateCode, 0);
    EXPECT_EQ(f->Link.NCom, 1);

    EXPECT_EQ(f->Dt->ColCount(), 10);
    EXPECT_EQ(f->Dt->RowCount(), 27);
    const int widths[] = {37, 64, 58, 55, 52, 53, 54, 54, 54, 52};
    const char* heads[] = {"  N", "  Gas", " Unit", " Diap", " Th1", " Th2", " Th3", " Th1norm", " Th2norm", " Th3norm"};
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(f->Dt->columnWidth(c), widths[c]) << c;
        // Cell takes the column first and the row second; row 0 holds the headings. The leading
        // blanks belong to the expected text.
        EXPECT_EQ(f->Dt->Cell(c, 0), heads[c]) << c;
    }
    EXPECT_EQ(f->Dt->rowHeight(0), 16);
}

TEST_F(WindowTest, EveryControlUnderItsNameWithItsText)
{
    // Controls are found by object name, so renaming one in the form breaks the lookup here and in
    // the tests that click by name.
    auto f = Form();
    const std::pair<const char*, const char*> buttons[] = {
        {"Button29", "Write V232"}, {"Button4", "Connect"}, {"Button2", "ReadFile"}, {"Button5", "send->T"},
        {"Button3", "Adr -> "},     {"Button9", "Read Adr"}, {"Button27", "Res CE"}, {"Button26", "CE"},
        {"Button1", ">"},           {"Button15", "SetTime"}, {"Button14", "Ver"},
        {"Button7", "Def 4-20 -> B7"}, {"Button10", "4"},   {"Button11", "20"},     {"Button12", "Th(1)"},
        {"Button13", "Th(2)"},      {"Button20", "3d"},     {"Button21", ">"},      {"Button6", ">"},
        {"Button8", "Read Del"},    {"Button18", "Read TimeOut"}, {"Button19", ">"},
    };
    for (const auto& [name, caption] : buttons) {
        if (auto* b = Button(*f, name)) {
            EXPECT_EQ(b->text(), caption) << name;
        }
    }
    const std::pair<const char*, const char*> labels[] = {
        {"Label15", "CP"}, {"Label16", "ver."}, {"Label17", "Ngaz="}, {"Label13", "L"},
        {"Label5", "Adr ModBus"}, {"Label3", "A"}, {"Label4", "C"}, {"Label1", "ngas"}, {"Label20", "Th"},
        {"Label12", "nb"}, {"Label11", "Er"}, {"Label8", "ver.1.93 (03-11-16)"}, {"T", " Config Table"},
        {"Label2", "B7"}, {"Label19", "Ver"}, {"Label6", "Del1"}, {"Label7", "Del2"}, {"Label14", "Del3"},
    };
    for (const auto& [name, caption] : labels)
        EXPECT_EQ(LabelText(*f, name), caption) << name;
    // The three 5s and the "1" in Edit4 are the starting input of Button6 and Button3. An unedited
    // Button6 therefore sends three bytes of 5.
    const std::pair<const char*, const char*> edits[] = {
        {"Edit9", "1"}, {"Edit4", "1"}, {"Edit15", ""}, {"Edit17", ""}, {"Edit11", "5"}, {"Edit12", "5"},
        {"Edit13", "5"}, {"Edit14", ""}, {"Edit16", "0"},
    };
    for (const auto& [name, text] : edits) {
        auto* e = f->findChild<QLineEdit*>(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->text(), text) << name;
    }
    auto* cci = f->findChild<winlib::TComboBox*>("cci");
    auto* rates = f->findChild<winlib::TComboBox*>("ComboBox1");
    // Both lookups are dereferenced below, so a null has to stop the test here.
    ASSERT_TRUE(cci && rates);
    EXPECT_EQ(cci->Text(), "Com1");
    EXPECT_EQ(cci->count(), 8);
    EXPECT_EQ(cci->itemText(7), "Com8");
    EXPECT_EQ(rates->Text(), "9600");
    QStringList items;
    for (int i = 0; i < rates->count(); ++i)
        items << rates->itemText(i);
    // The order matters as much as the texts: Pick takes a position in this list, so 3 is 9600 and
    // 6 is 57600.
    EXPECT_EQ(items, QStringList({"1200", "2400", "4800", "9600", "19200", "38400", "57600"}));
    // The coloured titles.
    EXPECT_EQ(f->Label15->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(f->Label2->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(f->Label1->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_EQ(f->Label20->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_EQ(f->Button5->palette().color(QPalette::Active, QPalette::ButtonText), QColor(255, 0, 0));
}

// --- port, rate and Connect --------------------------------------------------------

TEST_F(WindowTest, PortAndRateLists)
{
    auto f = Form();
    // Pick counts from 0 and ports from 1, so index 2 selects Com3.
    f->cci->Pick(2);
    EXPECT_EQ(LabelText(*f, "Label10"), "Com: 3");
    EXPECT_EQ(f->Link.NCom, 3);
    f->cci->setEditText("Com7");
    // In Qt, setEditText alone does not emit textEdited, which stands for a user's typing, so the
    // signal is raised by hand. The port must stay 3 because only a pick from the list may change
    // it.
    emit f->cci->lineEdit()->textEdited("Com7");  // typed, not picked
    EXPECT_EQ(f->Link.NCom, 3);
    EXPECT_EQ(LabelText(*f, "Label10"), "Com: 3");

    // The expected code is a single bit shifted by the list index: index 6 gives 64, index 3 gives
    // 8, index 0 gives 1. 19200 comes last, so its code 16 is what the typed text below must leave
    // alone.
    const std::tuple<int, int, const char*> picks[] = {{6, 64, "57600"}, {3, 8, "9600"}, {0, 1, "1200"},
                                                       {4, 16, "19200"}};
    for (const auto& [index, code, shown] : picks) {
        f->ComboBox1->Pick(index);
        EXPECT_EQ(f->RateCode, code);
        EXPECT_EQ(LabelText(*f, "Label18"), shown);
    }
    // "123" is not a listed rate. The code, the speed and the label must all keep the last pick.
    emit f->ComboBox1->lineEdit()->textEdited("123");
    EXPECT_EQ(f->RateCode, 16);
    EXPECT_EQ(f->ComSpeed, 19200);
    EXPECT_EQ(LabelText(*f, "Label18"), "19200");
}

TEST_F(WindowTest, ConnectToTheTerminalUnlocksTheCommands)
{
    // The first byte of the reply identifies the device: '}' is 125. The three bytes after it do
    // not spoil the match, but they are counted, which is why Label12 reads 4.
    Term().SetProbeReply("}abc");
    auto f = Form();
    Click(*f, "Button4");
    EXPECT_EQ(LabelText(*f, "Label13"), "OK");
    EXPECT_EQ(LabelText(*f, "Label12"), "4");
    EXPECT_EQ(LabelText(*f, "Label11"), "");
    EXPECT_EQ(LabelText(*f, "Label10"), "Com: 1");
    for (auto* b : f->CommandButtons())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // Connect puts a single 't' on the line. Comparing the whole log also proves that unlocking
    // the buttons sends nothing.
    EXPECT_EQ(sim.Line().ReceivedBytes(), "t");
}

TEST_F(WindowTest, APortChosenInPortsIsReadAtStartAndIsWhatConnectOpens)
{
    // The terminal on Com3, as the Ports dialog of any of the four stored it.
    const testsupport::StoredPortChoices stored({{3, sim.Path()}});
    // The stored choice has to exist before the window is built, because the window takes it over
    // at start-up.
    auto f = Form();
    f->show();
    f->cci->Pick(2);
    Click(*f, "Button4");
    EXPECT_EQ(LabelText(*f, "Label13"), "OK");
    // The device path must be the one stored for port 3, which shows that the choice reached the
    // link and not only the label.
    EXPECT_EQ(f->Link.OpenDevice(), sim.Path());
    // Index 4 is 19200, the rate the Ports dialog is then expected to show along with port 3 and
    // its path.
    f->ComboBox1->Pick(4);
    testsupport::ExpectPortsDialog(*f, f->cci, 3, sim.Path(), 19200);
}

TEST_F(WindowTest, ConnectFailures)
{
    struct Case {
        const char* what;
        std::string probeReply;
        const char* fault;
        const char* label11;
    };
    // "x}" holds the right byte in the wrong place, so only the first byte may count. In the
    // second case the reply would be right, but the silent fault keeps it from arriving.
    const Case cases[] = {
        {"another device", "x}", "", "Error device (not 125)"},
        {"nothing answers", "}", "silent", "Соединение отсутствует..."},
    };
    for (const auto& c : cases) {
        Term().SetProbeReply(c.probeReply);
        // An empty fault text becomes a default Fault, so each case sets the line's fault itself
        // and inherits none from the case before.
        sim.Line().SetFault(*c.fault ? devsim::ParseFault(c.fault) : devsim::Fault{});
        auto f = Form();
        Click(*f, "Button4");
        EXPECT_EQ(LabelText(*f, "Label11"), QString::fromUtf8(c.label11)) << c.what;
        // Label13 keeps its start-up text "L"; "OK" appears only after a successful probe.
        EXPECT_EQ(LabelText(*f, "Label13"), "L") << c.what;
        EXPECT_FALSE(f->Button5->isEnabled()) << c.what;
        EXPECT_NE(f->Link.hCom, io6::TComLink::NoPort) << c.what << ": the port stays open";
        // PortError must contain the device path, so the user can see which port gave the failed
        // probe.
        EXPECT_NE(f->PortError->text().indexOf(QString::fromStdString(sim.Path())), -1) << c.what;
    }
}

TEST_F(WindowTest, APortThatWillNotOpenSaysWhyAndLeavesTheButtons)
{
    ::setenv("IO6_COM2", "/nonexistent/ttyVS9", 1);
    auto f = Connected();
    // Index 1 is Com2, the port that IO6_COM2 points at a path that does not exist.
    f->cci->Pick(1);
    Click(*f, "Button4");
    EXPECT_EQ(LabelText(*f, "Label11"), "Error open COM");
    EXPECT_NE(f->PortError->text().indexOf("/nonexistent/ttyVS9"), -1) << f->PortError->text().toStdString();
    EXPECT_EQ(f->Label11->toolTip(), f->PortError->text());
    // The window was connected before this attempt. A failed open must not undo that: the command
    // buttons stay enabled and Label13 keeps its "OK".
    EXPECT_TRUE(f->Button5->isEnabled());
    EXPECT_EQ(LabelText(*f, "Label13"), "OK");

    // Back to the terminal: the reason goes, the error text too.
    f->cci->Pick(0);
    // Index 0 is Com1 again, where the simulated terminal answers. A successful Connect has to
    // clear both messages left by the failure.
    Click(*f, "Button4");
    EXPECT_EQ(LabelText(*f, "Label11"), "");
    EXPECT_EQ(f->PortError->text(), "");
}

// A reason longer than the four lines under Label11: cut with "…", whole a
// tooltip or a click away, clear of the version under it.
TEST_F(WindowTest, AReasonLongerThanItsLinesIsCutVisiblyAndWholeOnAClick)
{
    const std::string port = "/dev/serial/by-id/usb-Some_Maker_RS-485_Adapter_with_a_rather_long_name_0123456789"
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ-if00-port0-and-then-some-more-of-it";
    ::setenv("IO6_COM2", port.c_str(), 1);
    auto f = Form();
    // The window is shown because cutting the text and reaching it by a click depend on a laid-out
    // label.
    f->show();
    f->cci->Pick(1);
    Click(*f, "Button4");
    ASSERT_EQ(LabelText(*f, "Label11"), "Error open COM");
    // The tooltip holds the uncut reason and serves as the reference for what a click must reveal.
    // It has to start with the device path.
    const QString whole = f->Label11->toolTip();
    ASSERT_TRUE(whole.startsWith(QString::fromStdString(port))) << whole.toStdString();
    EXPECT_TRUE(f->PortError->Cut());
    testsupport::ExpectReasonReachable(f->PortError, whole);
}

// --- the bytes of every command -------------------------------------------------------

// Takes whatever comes, answers nothing but the probe while told to.
class Recorder : public devsim::Device {
public:
    // Atomic because the test clears it while Serve is running its loop.
    std::atomic<bool> AnswerProbe{true};
    void Serve(devsim::PtyLine& line, const std::atomic<bool>& stop) override
    {
        uint8_t buf[256];
        while (!stop) {
            // The 20 limits each wait, so the loop gets back to checking stop even on a quiet
            // line. A negative count ends the loop, and zero just means nothing came.
            const int n = line.Receive(buf, sizeof buf, 20);
            if (n < 0)
                return;
            // Only the first byte of a chunk is examined. Everything else is taken off the line
            // without an answer.
            if (n > 0 && AnswerProbe && buf[0] == 't')
                line.Send("}");
        }
    }
};

TEST_F(WindowTest, RequestBytesOfEveryCommand)
{
    devsim::Simulator rec(std::make_unique<Recorder>());
    ::setenv("IO6_COM1", rec.Path().c_str(), 1);
    auto f = Form();
    Click(*f, "Button4");
    // Without a connection the command buttons stay disabled and no row below could send anything,
    // so the test ends here.
    ASSERT_TRUE(f->Button5->isEnabled());
    // From here on the recorder is mute, so the rows compare requests alone.
    rec.As<Recorder>().AnswerProbe = false;
    // The probe's 't' must be in the log before the log is cleared; arriving later, it would count
    // as a byte of the first row.
    rec.Line().WaitReceived(1, 1000);
    QTest::qWait(50);
    rec.Line().ClearLog();

    // Makes a setup step that fills one edit. The captured pointers refer to string literals, so
    // they stay valid for as long as the rows exist.
    auto edit = [](const char* name, const char* text) {
        return [name, text](TForm1& form) { form.findChild<QLineEdit*>(name)->setText(QString::fromUtf8(text)); };
    };
    auto none = [](TForm1&) {};
    // Empty bytes mean that nothing may be sent, and an empty error means that no dialog may
    // appear.
    struct Row {
        const char* control;
        std::function<void(TForm1&)> setup;
        std::string bytes;
        const char* error;
    };
    // The rows share one window, so their order matters: rate, mode and edit texts carry over.
    // Single-byte fields keep the low 8 bits: 300 is sent as 0x2C, or 44, and 256 becomes 0, for
    // which '!' goes alone. Two-byte values go low byte first: 1000 is E8 03, and 70000 keeps
    // 4464, sent as 70 11. B() builds the requests holding a zero byte, where a plain literal
    // would end.
    const Row rows[] = {
        {"Button3", edit("Edit4", "300"), "b\x2C", ""},
        {"Button3", edit("Edit4", "$10"), "b\x10", ""},
        {"Button3", edit("Edit4", "1x"), "", "'1x' is not a valid integer value"},
        {"Button9", none, "y", ""},
        {"Button29", none, B({'k', 0}), ""},  // before any rate was picked
        {"Button29", [](TForm1& form) { form.ComboBox1->Pick(4); }, B({'k', 16}), ""},
        {"Button26", none, "q", ""},
        {"Button27", none, "r", ""},
        {"Button1", none, B({'}', 0}), ""},  // before any mode was chosen: TsM
        {"Orvel", none, B({'}', 255}), ""},
        {"Button1", none, B({'}', 255}), ""},
        {"TsM", none, B({'}', 0}), ""},
        {"Button1", none, B({'}', 0}), ""},
        {"Button14", none, "]", ""},
        {"Button7", none, "g", ""},
        {"Button10", none, "a", ""},
        {"Button11", none, "b", ""},
        {"Button12", none, "1", ""},
        {"Button13", none, "2", ""},
        {"Button20", none, "#", ""},
        {"Button21", edit("Edit17", "0"), "!", ""},
        {"Button21", edit("Edit17", "7"), "!\x07", ""},
        {"Button21", edit("Edit17", "256"), "!", ""},
        {"Button21", edit("Edit17", ""), "", "'' is not a valid integer value"},
        {"Button6", none, "[\x05\x05\x05", ""},
        {"Button6", [](TForm1& form) { form.Edit11->setText("300"); form.Edit13->setText("$FF"); },
         "[\x2C\x05\xFF", ""},
        {"Button6", edit("Edit12", "x"), "", "'x' is not a valid integer value"},
        {"Button8", none, "y", ""},
        {"Button18", none, "9", ""},
        {"Button19", edit("Edit16", "1000"), ":\xE8\x03", ""},
        {"Button19", edit("Edit16", "70000"), ":\x70\x11", ""},
        {"Button19", edit("Edit16", "0"), B({':', 0, 0}), ""},
    };
    for (const auto& row : rows) {
        row.setup(*f);
        // Dialog texts recorded for the previous row are dropped, so the errors read below belong
        // to this row.
        winlib::DialogHook::Clear();
        // Orvel and TsM are radio buttons that send their request when clicked, so they bypass the
        // Click helper.
        if (auto* r = f->findChild<QRadioButton*>(row.control))
            r->click();
        else
            Click(*f, row.control);
        // With no bytes expected there is nothing to wait for, and the pause below alone gives an
        // unwanted request time to show up.
        if (!row.bytes.empty())
            rec.Line().WaitReceived(row.bytes.size(), 2000);
        QTest::qWait(60);  // nothing more may follow
        EXPECT_EQ(rec.Line().ReceivedBytes(), row.bytes) << row.control;
        const QStringList errors = winlib::DialogHook::Errors();
        if (*row.error) {
            EXPECT_EQ(errors, QStringList{QString::fromUtf8(row.error)}) << row.control;
        } else {
            EXPECT_TRUE(errors.isEmpty()) << row.control << ": " << errors.join("|").toStdString();
        }
        // The log is compared as a whole, so it has to be empty before the next row.
        rec.Line().ClearLog();
    }

    // SetTime: 'i' and the clock of the moment.
    const io6::ClockRecord before = io6::EncodeClock(io6::LocalNow());
    Click(*f, "Button15");
    const io6::ClockRecord after = io6::EncodeClock(io6::LocalNow());
    ASSERT_TRUE(rec.Line().WaitReceived(8, 2000));
    const std::string got = rec.Line().ReceivedBytes();
    // One letter and seven clock bytes. The size is asserted because the next lines index into the
    // string.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], 'i');
    const std::string clock = got.substr(1);
    EXPECT_TRUE(clock == std::string(before.begin(), before.end()) || clock == std::string(after.begin(), after.end()));
}

// --- commands against the terminal ---------------------------------------------------

TEST_F(WindowTest, ReadAndWriteTheTerminalsParameters)
{
    auto f = Connected();

    Click(*f, "Button9");
    // One number per reply byte, in order: address, rate code, mode and the three delays. Label12
    // shows how many bytes came, here 6.
    EXPECT_EQ(LabelText(*f, "Label3"), " 1 8 0 5 5 5");
    EXPECT_EQ(LabelText(*f, "Label12"), "6");

    // Each write below changes one part of that block. 300 is stored as 44, index 5 gives rate
    // code 32, Orvel gives 255, and the delays become 1 2 3, so the block reads 44 32 255 1 2 3.
    f->Edit4->setText("300");
    Click(*f, "Button3");
    f->ComboBox1->Pick(5);
    Click(*f, "Button29");
    f->findChild<QRadioButton*>("Orvel")->click();
    f->Edit11->setText("1");
    f->Edit12->setText("2");
    f->Edit13->setText("3");
    Click(*f, "Button6");
    Click(*f, "Button8");  // the same request as Read Adr, shown in Edit14
    EXPECT_EQ(f->Edit14->text(), " 44 32 255 1 2 3");
    // Button8 writes to Edit14 only, so Label3 still shows the block from before the writes.
    EXPECT_EQ(LabelText(*f, "Label3"), " 1 8 0 5 5 5");
    EXPECT_EQ(P().Values().Address, 44);

    Click(*f, "Button14");
    EXPECT_EQ(LabelText(*f, "Label19"), "27");
    EXPECT_EQ(LabelText(*f, "Label12"), "1");

    Click(*f, "Button26");
    // The expected number is taken from the terminal's own event list, because earlier traffic in
    // the test decides how many there are. Button27 then empties it, and the next reading is 0.
    EXPECT_EQ(LabelText(*f, "Label4"), QString(" %1").arg(Term().Events().size()));
    Click(*f, "Button27");
    Click(*f, "Button26");
    EXPECT_EQ(LabelText(*f, "Label4"), " 0");
}

TEST_F(WindowTest, TheB7ValuesRoundTrip)
{
    auto f = Connected();
    Click(*f, "Button10");
    // Two 16-bit values, hence the count of 4 in Label12. Button12 and Button13 bring three values
    // each.
    EXPECT_EQ(f->Edit15->text(), "830 1012");
    EXPECT_EQ(LabelText(*f, "Label12"), "4");
    Click(*f, "Button11");  // 'b' alone: the terminal waits a moment for a byte first
    EXPECT_EQ(f->Edit15->text(), "4102 5020");
    Click(*f, "Button12");
    EXPECT_EQ(f->Edit15->text(), "200 400 600");
    Click(*f, "Button13");
    EXPECT_EQ(f->Edit15->text(), "100 300 900");

    Click(*f, "Button7");
    ASSERT_TRUE(P().WaitServed(P().Served() + 1, 2000));
    QTest::qWait(200);  // 'g' alone is told from a gas row by the quiet after it
    Click(*f, "Button10");
    // Button7 shows no result itself, so its effect is checked by reading the values again: 830
    // 1012 has become 819 1000.
    EXPECT_EQ(f->Edit15->text(), "819 1000");

    // 3d: read, change, write back, read again.
    Click(*f, "Button20");
    EXPECT_EQ(f->Edit17->text(), "3");
    f->Edit17->setText("12");
    Click(*f, "Button21");
    // The edit is emptied first, so the 12 that appears next can only have come from the terminal.
    f->Edit17->setText("");
    Click(*f, "Button20");
    EXPECT_EQ(f->Edit17->text(), "12");

    // The time-out the same way.
    Click(*f, "Button18");
    EXPECT_EQ(f->Edit16->text(), "30");
    f->Edit16->setText("70000");
    Click(*f, "Button19");
    Click(*f, "Button18");
    EXPECT_EQ(f->Edit16->text(), "4464");  // 70000 keeps its low 16 bits
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
    // Empty means that the terminal recognised every request this test sent.
    EXPECT_EQ(Term().Unknown(), "");
}

TEST_F(WindowTest, AShortReplyLeavesTheRestOfTheDisplayFromBefore)
{
    auto f = Connected();
    Click(*f, "Button12");  // 200 400 600 fills RxBuf[0..5]
    // The fault covers one reply and cuts it to 2 bytes. It is set after Button12, whose reply has
    // to arrive whole to fill the buffer.
    sim.Line().SetFault(devsim::ParseFault("short:2*1"));
    Click(*f, "Button13");  // only the first word of 100 300 900 comes
    // The display decodes all three words whatever arrived: 100 is new, while 400 and 600 are
    // still in the buffer from Button12.
    EXPECT_EQ(f->Edit15->text(), "100 400 600");
    EXPECT_EQ(LabelText(*f, "Label12"), "2");

    sim.Line().SetFault(devsim::ParseFault("silent*1"));
    Click(*f, "Button9");
    EXPECT_EQ(LabelText(*f, "Label12"), "0");
    // Label3 lists only the bytes that came, so a silent terminal leaves it empty.
    EXPECT_EQ(LabelText(*f, "Label3"), "");
    // Each silent fault is used up by one exchange, so it is set again for Button14.
    sim.Line().SetFault(devsim::ParseFault("silent*1"));
    Click(*f, "Button14");
    // 100 is the low byte of the short reply's only word. The silent exchange in between left the
    // buffer as it was.
    EXPECT_EQ(LabelText(*f, "Label19"), "100");  // RxBuf[0] of the last reply
}

TEST_F(WindowTest, SendButtonIsRedWhenItCanBePressedAndDimmedWhenNot)
{
    auto f = Form();
    // Both colours are read from the palette by group, so the enabled look can be checked while
    // the button is disabled.
    const QPalette p = f->Button5->palette();
    EXPECT_FALSE(f->Button5->isEnabled());
    EXPECT_EQ(p.color(QPalette::Active, QPalette::ButtonText), QColor(255, 0, 0));
    const QColor dim = p.color(QPalette::Disabled, QPalette::ButtonText);
    EXPECT_NE(dim, QColor(255, 0, 0));
    EXPECT_GT(dim.red(), dim.green());  // still a red
    // The dimmed colour must be lighter than pure red, while the check above keeps it from turning
    // grey.
    EXPECT_GT(dim.lightness(), QColor(255, 0, 0).lightness());
}

// The program hands its own commands to its line monitor: the Line window
// names them, not only the six shared ones.
TEST_F(WindowTest, TheLineWindowNamesTheToolsOwnCommands)
{
    auto f = Connected();
    Click(*f, "Button9");
    // 7 is not zero, so the request is '!' and then a byte, which the monitor shows as two rows.
    f->Edit17->setText("7");
    Click(*f, "Button21");
    auto* monitor = f->findChild<winlib::LineMonitor*>("LineMonitor");
    ASSERT_NE(monitor, nullptr);
    monitor->Open();
    // The rows are read straight after this call, so the recorded traffic has to be pulled into
    // the model first.
    monitor->Window()->Pull();
    std::vector<std::string> meanings;
    for (const auto& r : monitor->Window()->Model()->Rows())
        meanings.push_back(r.Meaning);
    // The checks count back from the end, because connecting has already put its own rows at the
    // front. The size is asserted so that this indexing stays in range.
    ASSERT_GE(meanings.size(), 4u);
    // rfind from position 0 is a prefix test, so further text after the six values is allowed.
    EXPECT_EQ(meanings[meanings.size() - 3].rfind("address and delay block: 1 8 0 5 5 5", 0), 0u)
        << meanings[meanings.size() - 3];
    EXPECT_EQ(meanings[meanings.size() - 2], "write the 3d value: a byte follows (none for 0)");
    EXPECT_EQ(meanings.back(), "write the 3d value: 7");
}

}  // namespace
