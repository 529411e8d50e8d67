// The window on the offscreen platform, against the simulated sensor.
#include "Tablegas.h"

#include "line_window.h"

#include "sensor_fixtures.h"
#include "line.h"
#include "sensor_sim.h"
#include "ports_check.h"
#include "reason_check.h"
#include "combo_box.h"
#include "dialogs.h"
#include "label.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using pkl::TForm1;

namespace {


// One 8-byte probe frame for each address, both ends included. Probes(0, 7) is 64 bytes, and with
// one read after it 72, the number the tests wait for.
std::string Probes(int from, int to)
{
    std::string s;
    for (int a = from; a <= to; ++a)
        s += Request(a, 4, 0, 1);
    return s;
}


// Silent probes cost 300 ms here instead of 768 ms.
io6::LinkProfile Quick(int constantMs = 300)
{
    io6::LinkProfile p = io6::SensorLinkProfile;
    // With no share per byte, the wait for a silent address is the constant alone.
    p.ReadPerByte = 0;
    p.ReadConstant = constantMs;
    return p;
}


// The operator's click, delivered at the window's next event processing:
// inside a running search, at the start of its next pass.
void ClickLater(QPushButton* b)
{
    // Queued, so the call returns at once and the click waits in the event queue. Called directly,
    // it would run before the search had even started.
    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
}

// Each test gets its own simulated sensor, at address 7 with the values of Sample(), and Com1
// leads to it through IO6_COM1. The variable is set before a test builds its form, so the form
// finds the sensor when it opens the port.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() : sim(std::make_unique<devsim::Sensor>(Sample()))
    {
        setenv("IO6_COM1", sim.Path().c_str(), 1);
        // Stands in for the dialogs while a test runs; the error messages are read back from
        // DialogHook::Errors().
        winlib::DialogHook::Install([](const QString&) { return true; });
    }
    ~WindowTest() override
    {
        winlib::DialogHook::Remove();
        // The environment belongs to the whole process. Com3 and Com5 are set by single tests and
        // cleared here as well, so that the next test does not inherit them.
        for (const char* v : {"IO6_COM1", "IO6_COM3", "IO6_COM5"})
            unsetenv(v);
    }

    // Gives back a visible form with Com1 already open. The check is an EXPECT because a fatal
    // ASSERT cannot be used in a function that returns a value; the reason for a failed opening
    // goes into the message.
    std::unique_ptr<TForm1> Open(const io6::LinkProfile& profile)
    {
        auto form = std::make_unique<TForm1>(profile);
        form->show();
        form->ActivateNow();
        form->Button1->click();
        EXPECT_EQ(form->Label1->text(), "Com: 1") << form->PortError->text().toStdString();
        return form;
    }

    std::string Line(size_t atLeast)
    {
        // Waits up to two seconds for the given number of bytes, then returns the whole log rather
        // than just that many. Surplus bytes that have come in by then therefore show up in the
        // comparison.
        sim.Line().WaitReceived(atLeast, 2000);
        return sim.Line().ReceivedBytes();
    }

    devsim::Sensor& Sensor() { return sim.As<devsim::Sensor>(); }

    devsim::Simulator sim;
};

TEST_F(WindowTest, StartUpState)
{
    TForm1 form;
    form.show();
    form.ActivateNow();
    EXPECT_EQ(form.windowTitle(), "ПКЛ");
    EXPECT_EQ(form.objectName(), "Form1");
    EXPECT_EQ(form.ClientSize(), QSize(416 - 16, 368 - 39));  // the client area of a 416 x 368 window
    EXPECT_EQ(form.font().pixelSize(), 13);
    EXPECT_EQ(form.Link.NCom, 1);
    EXPECT_EQ(form.ComSpeed, 9600);
    const io6::LinkProfile& p = form.Link.Profile();
    EXPECT_EQ((std::vector<int>{p.ReadInterval, p.ReadPerByte, p.ReadConstant, p.WritePerByte, p.WriteConstant}),
              (std::vector<int>{3, 3, 3, 100, 55}));

    const struct {
        const char* name;
        QString text;
    } controls[] = {
        {"Button1", "Открыть"}, {"Button4", "Поиск"}, {"Button3", "Чтение"}, {"Button6", "Стоп"},
        {"Button2", "Запись"},  {"Button5", "Запись"}, {"Button7", "Запись"}, {"Button8", "Уст.0"},
        {"Label1", ""},         {"Label2", ""},        {"Label3", "ID:"},     {"Label12", ""},
        {"Label20", "Регистры:"}, {"Label19", "вер.1.07"}, {"Label4", "1- ID, V"},
        {"Label5", "2 - измеряемый газ"}, {"Label6", "2 - статус (мл.байт)"}, {"Label7", "3 - концентрация"},
        {"Label8", "4 - порог 1"}, {"Label9", "4 - порог 2"}, {"Label21", "-"}, {"Label22", "-"},
        {"Label23", "-"}, {"Label10", "-"}, {"Label17", "-"},
        {"Edit2", "1"}, {"Edit18", ""}, {"Edit3", ""}, {"Edit17", ""}, {"Edit4", ""}, {"Edit5", ""},
        {"Edit6", ""}, {"Edit7", ""}, {"Edit8", ""},
    };
    for (const auto& c : controls) {
        QWidget* w = form.findChild<QWidget*>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        QString text;
        if (auto* b = qobject_cast<QPushButton*>(w))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            text = e->text();
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_TRUE(w->isEnabled()) << c.name;
    }
    auto* port = form.findChild<winlib::TComboBox*>("ComPort");
    auto* speed = form.findChild<winlib::TComboBox*>("vb");
    ASSERT_TRUE(port && speed);
    EXPECT_EQ(port->Text(), "Com1");
    EXPECT_EQ(speed->Text(), "9600");
    QStringList items;
    for (int i = 0; i < port->count(); ++i)
        items << port->itemText(i);
    EXPECT_EQ(items, (QStringList{"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"}));
    items.clear();
    for (int i = 0; i < speed->count(); ++i)
        items << speed->itemText(i);
    EXPECT_EQ(items, (QStringList{"9600", "19200", "38400", "57600"}));

    // Colours and type.
    auto* panel = form.findChild<QFrame*>("Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(port->parentWidget(), panel);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(192, 220, 192));
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(166, 202, 240));
    EXPECT_EQ(form.Button4->parentWidget()->palette().color(QPalette::Window), QColor(200, 200, 200));
    EXPECT_EQ(form.Edit18->parentWidget(), form.Button4->parentWidget());
    EXPECT_EQ(form.Edit18->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(form.Label20->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_TRUE(form.Label20->font().bold());
    EXPECT_EQ(form.Label20->font().pixelSize(), 16);
    EXPECT_EQ(form.Label19->font().pixelSize(), 11);
    // In the bottom right corner, inside the window.
    EXPECT_LE(form.Label19->geometry().right(), form.width());
    EXPECT_LE(form.Label19->geometry().bottom(), form.height());
    EXPECT_GT(form.Label19->x(), form.width() / 2);
}

TEST_F(WindowTest, OpenShowsPortAndSpeedOrErrOpenComWithTheReason)
{
    // Com3 leads to the simulator as well, while the path for Com5 does not exist, which gives one
    // opening that works and one that fails.
    setenv("IO6_COM3", sim.Path().c_str(), 1);
    setenv("IO6_COM5", "/dev/no-such-port-here", 1);
    TForm1 form;
    form.show();
    form.ActivateNow();
    // Pick takes an index counted from 0: 2 is Com3 in the port list and 38400 in the speed list.
    form.ComPort->Pick(2);
    form.vb->Pick(2);
    form.Button1->click();
    EXPECT_EQ(form.Label1->text(), "Com: 3");
    EXPECT_EQ(form.Label2->text(), "VB: 38400");
    form.Button1->click();  // closes and opens the same port again
    EXPECT_EQ(form.Label1->text(), "Com: 3");

    // Com5 and 57600. The opening fails, so Label2 goes on showing 38400.
    form.ComPort->Pick(4);
    form.vb->Pick(3);
    form.Button1->click();
    EXPECT_EQ(form.Label1->text(), "ErrOpenCom");
    EXPECT_EQ(form.Label2->text(), "VB: 38400");  // kept from the last opening
    EXPECT_TRUE(form.Label1->toolTip().contains("/dev/no-such-port-here")) << form.Label1->toolTip().toStdString();
    EXPECT_TRUE(form.PortError->text().contains("No such file")) << form.PortError->text().toStdString();
    EXPECT_TRUE(form.PortError->isVisible());

    // Typing into the lists changes nothing; the next choice does.
    QTest::keyClicks(form.ComPort->lineEdit(), "x");
    form.ComPort->Pick(2);
    form.Button1->click();
    EXPECT_EQ(form.Label1->text(), "Com: 3");
    // The speed picked before the failed opening was kept as a choice and takes effect with the
    // first opening that succeeds.
    EXPECT_EQ(form.Label2->text(), "VB: 57600");
    EXPECT_EQ(form.PortError->text(), "");
}

// A reason longer than the line under the registers: cut with "…", whole a
// tooltip or a click away, and clear of the version in the corner.
TEST_F(WindowTest, APortChosenInPortsIsReadAtStartAndIsWhatOpenOpens)
{
    // The sensor on Com3, as the Ports dialog of any of the four stored it.
    const testsupport::StoredPortChoices stored({{3, sim.Path()}});
    // Built after the stored choice is in place, since the form has to find it at start. IO6_COM3
    // is not set here, so Com3 can reach the simulator just through what was stored.
    auto form = std::make_unique<TForm1>(Quick());
    form->show();
    form->ActivateNow();
    form->ComPort->Pick(2);
    form->Button1->click();
    EXPECT_EQ(form->Label1->text(), "Com: 3") << form->PortError->text().toStdString();
    EXPECT_EQ(form->Link.OpenDevice(), sim.Path());
    // Index 2 is 38400, the speed handed to the dialog check below.
    form->vb->Pick(2);
    testsupport::ExpectPortsDialog(*form, form->ComPort, 3, sim.Path(), 38400);
}

TEST_F(WindowTest, AReasonLongerThanItsLineIsCutVisiblyAndWholeOnAClick)
{
    // The path does not exist, so the opening fails, and the reason begins with the path, which
    // alone is too long for the line.
    const std::string port = "/dev/serial/by-id/usb-Some_Maker_RS-485_Adapter_with_a_long_name_0123456789-if00-port0";
    setenv("IO6_COM3", port.c_str(), 1);
    TForm1 form;
    form.show();
    form.ActivateNow();
    form.ComPort->Pick(2);
    form.Button1->click();
    // The tooltip holds the whole reason only after a failed opening, so the rest makes no sense
    // without it.
    ASSERT_EQ(form.Label1->text(), "ErrOpenCom");
    const QString whole = form.Label1->toolTip();
    ASSERT_TRUE(whole.startsWith(QString::fromStdString(port))) << whole.toStdString();
    EXPECT_TRUE(form.PortError->Cut());
    testsupport::ExpectReasonReachable(form.PortError, whole);
}

TEST_F(WindowTest, SearchThenReadShowsTheSensor)
{
    // Runs with the program's own time-outs, so the seven silent addresses before the sensor take
    // several seconds.
    auto form = Open(io6::SensorLinkProfile);
    form->Button4->click();
    // Edit2 follows the address being probed, Edit18 receives the address found, and the read
    // below takes its address from Edit18.
    EXPECT_EQ(form->Edit2->text(), "7");
    EXPECT_EQ(form->Edit18->text(), "7");
    EXPECT_EQ(form->Label12->text(), "Найдено: 1");
    EXPECT_EQ(form->Link.DevAddr, 7);

    form->Button3->click();
    // Label12 now shows the length of the reply: 3 header bytes, 8 of data and 2 of CRC.
    EXPECT_EQ(form->Label12->text(), "13");
    EXPECT_EQ(form->Edit3->text(), "  7");
    EXPECT_EQ(form->Edit17->text(), "19200");
    EXPECT_EQ(form->Label22->text(), "2");
    EXPECT_EQ(form->Edit4->text(), " Пропан");
    EXPECT_EQ(form->Edit5->text(), "  10100101");
    EXPECT_EQ(form->Edit6->text(), "-10");
    EXPECT_EQ(form->Edit7->text(), "  30");
    EXPECT_EQ(form->Edit8->text(), "  200");
    // Eight probes and one read, nine frames of 8 bytes. Nothing else may have gone out.
    EXPECT_EQ(Hex(Line(72)), Hex(Probes(0, 7) + Read(7)));
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
}

TEST_F(WindowTest, WritesSetTheirMarksAndReadResetsTwoOfThem)
{
    auto form = Open(Quick());
    form->Button4->click();
    ASSERT_EQ(form->Link.DevAddr, 7);
    // Needed before the identifier write further down: it brings speed code 16 and fills Edit3.
    form->Button3->click();
    // Collects the expected frames in the order of the clicks; the whole traffic is compared once
    // at the end. Every new exchange in this test must add its frame here.
    std::string sent = Probes(0, 7) + Read(7);

    // Leading spaces are accepted, as the read itself puts two of them before the number.
    form->Edit7->setText("  44");
    form->Button5->click();
    EXPECT_EQ(form->Label23->text(), "!");
    form->Edit8->setText("-1");  // FF FF: the sensor refuses it
    form->Button7->click();
    EXPECT_EQ(form->Label10->text(), "-");
    form->Edit8->setText("45");
    form->Button7->click();
    EXPECT_EQ(form->Label10->text(), "!");
    form->Button2->click();  // Edit3 as the read left it: "  7"
    EXPECT_EQ(form->Label21->text(), "!");
    form->Button8->click();
    EXPECT_EQ(form->Label17->text(), "!");
    // The identifier write carries 7 * 256 + 16 = 1808, or 0x0710: the identifier from Edit3 and
    // the speed code from the read. The refused -1 is on the line too, since the refusal comes
    // from the sensor and not from the window.
    sent += Write(7, 5, 44) + Write(7, 6, 0xFFFF) + Write(7, 6, 45) + Write(7, 0, 7 * 256 + 16) + Write(7, 1, 1);
    EXPECT_EQ(Sensor().State().Threshold1, 44);
    EXPECT_EQ(Sensor().State().Threshold2, 45);
    EXPECT_EQ(Sensor().State().ZeroSets, 1);

    // A read resets the identifier and threshold-1 marks only.
    form->Button3->click();
    sent += Read(7);
    EXPECT_EQ(form->Label21->text(), "-");
    EXPECT_EQ(form->Label23->text(), "-");
    EXPECT_EQ(form->Label10->text(), "!");
    EXPECT_EQ(form->Label17->text(), "!");
    EXPECT_EQ(form->Edit7->text(), "  44");

    // An exception reply is no acceptance.
    Sensor().SetFault({devsim::SensorFault::Exception, 4, 6});
    form->Button8->click();
    sent += Write(7, 1, 1);
    EXPECT_EQ(form->Label17->text(), "-");

    // Typing another address into Edit18 reads there; writes still go to
    // the address the search found.
    Sensor().SetFault({});
    form->Edit18->setText("9");
    form->Button3->click();
    sent += Read(9);
    // No sensor has address 9, so nothing comes back.
    EXPECT_EQ(form->Label12->text(), "0");
    form->Button5->click();
    // The silent read decoded what RxBuf still held. The exception reply before it had replaced
    // only the first five bytes, so threshold 1 at byte 9 is still 44, and that is what Edit7
    // shows and the write sends.
    sent += Write(7, 5, 44);
    EXPECT_EQ(Hex(Line(sent.size())), Hex(sent));
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty()) << winlib::DialogHook::Errors().join("; ").toStdString();
}

TEST_F(WindowTest, NumbersThatDoNotConvertSendNothing)
{
    auto form = Open(Quick());
    // Set by hand, so that a mark which gets reset can be told from one left alone.
    form->Label21->SetCaption("!");
    form->Label23->SetCaption("!");
    form->Label10->SetCaption("!");
    // At start-up Edit18 is empty: the marks are reset first, then the error.
    form->Button3->click();
    EXPECT_EQ(form->Label21->text(), "-");
    EXPECT_EQ(form->Label23->text(), "-");
    // The read has just reset this mark. It is set again to show that the failed identifier write
    // leaves it as it is.
    form->Label21->SetCaption("!");
    form->Edit3->setText("");
    form->Button2->click();
    // A space between the digits does not convert, unlike the leading spaces a read leaves.
    form->Edit7->setText("4 4");
    form->Button5->click();
    form->Edit8->setText("abc");
    form->Button7->click();
    // One message for each click, in order: the read with Edit18 empty, the identifier write with
    // Edit3 empty, then the two thresholds.
    EXPECT_EQ(winlib::DialogHook::Errors(),
              (QStringList{"'' is not a valid integer value", "'' is not a valid integer value",
                           "'4 4' is not a valid integer value", "'abc' is not a valid integer value"}));
    EXPECT_EQ(form->Label21->text(), "!");  // the marks keep their texts
    EXPECT_EQ(form->Label10->text(), "!");
    // Waits 300 ms for a single byte; none may come, because each conversion fails before its
    // request is sent.
    EXPECT_FALSE(sim.Line().WaitReceived(1, 300));
}

TEST_F(WindowTest, WithoutAPortReadsShowZeroAndWritesDash)
{
    // The port is never opened, although Com1 would lead to the simulator.
    TForm1 form(Quick());
    form.show();
    form.ActivateNow();
    form.Edit18->setText("7");
    form.Button3->click();
    EXPECT_EQ(form.Label12->text(), "0");
    // The read decodes a receive buffer that is still all zeros, hence the two spaces and 0.
    EXPECT_EQ(form.Edit3->text(), "  0");
    form.Button8->click();
    EXPECT_EQ(form.Label17->text(), "-");
    form.Button4->click();  // every probe fails at once
    // A port that was never open does not count as lost, so the search runs through addresses 0 to
    // 254 and the last step shows 255. Label12 keeps the count of the last probe.
    EXPECT_EQ(form.Edit2->text(), "255");
    EXPECT_EQ(form.Label12->text(), "0");
    EXPECT_FALSE(sim.Line().WaitReceived(1, 100));
}

// --- a write before any search --------------------------------------------------------

// Before a search has found the sensor every write goes to address 0, which
// every sensor on the line takes and none answers: the window asks first.
const QString kWriteToAll = "Датчик ещё не найден: запись уйдёт по адресу 0, который принимают все датчики линии, и "
                            "ни один не ответит. Записать во все?";

struct WriteCase {
    const char* Name;
    QPushButton* TForm1::*Button;
    winlib::TLabel* TForm1::*Mark;
    QLineEdit* TForm1::*Value;  // the edit it takes its number from, or none
    int Register;
};
const WriteCase kWrites[] = {
    {"identifier", &TForm1::Button2, &TForm1::Label21, &TForm1::Edit3, 0},
    {"threshold 1", &TForm1::Button5, &TForm1::Label23, &TForm1::Edit7, 5},
    {"threshold 2", &TForm1::Button7, &TForm1::Label10, &TForm1::Edit8, 6},
    {"zero", &TForm1::Button8, &TForm1::Label17, nullptr, 1},
};

TEST_F(WindowTest, AWriteBeforeAnySearchAsksAndCancelSendsNothing)
{
    winlib::DialogHook::Install([](const QString&) { return false; });
    auto form = Open(Quick());
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.Name);
        winlib::DialogHook::Clear();
        if (c.Value)
            (form.get()->*c.Value)->setText("12");
        (form.get()->*c.Mark)->SetCaption("!");
        (form.get()->*c.Button)->click();
        EXPECT_EQ(winlib::DialogHook::Warnings(), QStringList{kWriteToAll});
        EXPECT_EQ((form.get()->*c.Mark)->text(), "!");  // the mark keeps its text
    }
    EXPECT_FALSE(sim.Line().WaitReceived(1, 300));
    EXPECT_EQ(Sensor().State().Threshold1, 30);

    // Once a search has found the sensor, writes go to it without a box.
    form->Button4->click();
    ASSERT_EQ(form->Link.DevAddr, 7);
    winlib::DialogHook::Clear();
    form->Button8->click();
    EXPECT_TRUE(winlib::DialogHook::Warnings().isEmpty());
    EXPECT_EQ(form->Label17->text(), "!");
    EXPECT_TRUE(form->Label17->toolTip().isEmpty());
}

TEST_F(WindowTest, AWriteBeforeAnySearchGoesToAllOnOkAndItsMarkSaysNoAnswerWasDue)
{
    // Three sensors on one line: the simulated one stands for all of them.
    auto form = Open(Quick());
    std::string sent;
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.Name);
        winlib::DialogHook::Clear();
        if (c.Value)
            (form.get()->*c.Value)->setText("12");
        (form.get()->*c.Button)->click();
        EXPECT_EQ(winlib::DialogHook::Warnings(), QStringList{kWriteToAll});
        EXPECT_EQ((form.get()->*c.Mark)->text(), "всем");
        EXPECT_FALSE((form.get()->*c.Mark)->toolTip().isEmpty());
        sent += Write(0, c.Register, c.Register == 0 ? 12 * 256 : c.Register == 1 ? 1 : 12);
    }
    EXPECT_EQ(Hex(Line(sent.size())), Hex(sent));
    EXPECT_EQ(Sensor().State().Threshold1, 12);  // the sensor carried the broadcast out
    EXPECT_EQ(Sensor().State().ZeroSets, 1);
}

// Without a port nothing goes out: the box is asked as before, but the mark
// is the plain "-" of a write that did not happen.
TEST_F(WindowTest, ABroadcastThatDidNotGoOutIsMarkedAsNotAccepted)
{
    TForm1 form(Quick());
    form.show();
    form.ActivateNow();
    form.Button8->click();
    EXPECT_EQ(winlib::DialogHook::Warnings(), QStringList{kWriteToAll});
    EXPECT_EQ(form.Label17->text(), "-");
}

// --- clicks during a search ---------------------------------------------------------------

TEST_F(WindowTest, StopClickedDuringASearchEndsItAfterOneMoreProbe)
{
    Sensor().SetFault({devsim::SensorFault::Silent});
    auto form = Open(Quick(50));
    // Pending before the search starts: it runs at the first pass, and the
    // probe of address 0 still goes out.
    ClickLater(form->Button6);
    form->Button4->click();
    EXPECT_EQ(form->Sensor.SearchOn, 0);
    // The probe of address 0 got no answer, so the search had moved on to 1 before it saw the
    // cleared flag.
    EXPECT_EQ(form->Edit2->text(), "1");
    EXPECT_EQ(form->Label12->text(), "0");
    EXPECT_EQ(Hex(Line(8)), Hex(Probes(0, 0)));
    // A ninth byte would be the start of a second probe.
    EXPECT_FALSE(sim.Line().WaitReceived(9, 200));

    // Clicked while the search is well under way.
    sim.Line().ClearLog();
    size_t atClick = 0;
    // Fires while the click on Button4 is still running, from the event processing inside the
    // search, so the locals captured by reference are still alive.
    QTimer::singleShot(400, form.get(), [&] {
        // Whole frames that had reached the sensor at the moment of the stop, 8 bytes each.
        atClick = sim.Line().ReceivedBytes().size() / 8;
        form->Button6->click();
    });
    form->Button4->click();
    const size_t probes = Line(0).size() / 8;
    EXPECT_GE(atClick, 2u);
    // The stop is handled at the start of a pass, whose own probe still goes out: one more than at
    // the click, and no further one.
    EXPECT_LE(probes, atClick + 1);
    EXPECT_EQ(Hex(Line(0)), Hex(Probes(0, int(probes) - 1)));
    // Addresses start at 0 and each silent probe moves on by one, so the address shown equals the
    // number of probes sent.
    EXPECT_EQ(form->Edit2->text(), QString::number(probes));
}

TEST_F(WindowTest, ReadClickedDuringASearchRunsBeforeTheNextProbe)
{
    auto form = Open(Quick());
    form->Edit18->setText("7");
    // Waits until the first pass handles events, which comes before that pass sends its probe.
    // That is why the read stands ahead of address 0 on the line.
    ClickLater(form->Button3);
    form->Button4->click();
    EXPECT_EQ(Hex(Line(72)), Hex(Read(7) + Probes(0, 7)));
    EXPECT_EQ(form->Edit5->text(), "  10100101");  // the nested read filled the rows
    EXPECT_EQ(form->Label12->text(), "Найдено: 1");
}

TEST_F(WindowTest, SecondSearchClickedDuringASearchRunsWholeInsideIt)
{
    auto form = Open(Quick());
    // The second click starts a complete search inside the first pass of the outer one, and the
    // outer one goes on only when the inner has returned.
    ClickLater(form->Button4);
    form->Button4->click();
    // The inner search found the sensor and cleared the flag; the outer
    // one still sent the probe of its first pass and then ended.
    EXPECT_EQ(Hex(Line(72)), Hex(Probes(0, 7) + Probes(0, 0)));
    // Edit18 and DevAddr change only at a match, so the result of the inner search stays.
    EXPECT_EQ(form->Edit18->text(), "7");
    EXPECT_EQ(form->Link.DevAddr, 7);
    // The outer search reported last: its probe of address 0 stayed unanswered, so it shows the
    // next address, 1, and a count of 0 over what the inner search had shown.
    EXPECT_EQ(form->Edit2->text(), "1");
    EXPECT_EQ(form->Label12->text(), "0");
}

TEST_F(WindowTest, ClosingTheWindowStopsARunningSearch)
{
    Sensor().SetFault({devsim::SensorFault::Silent});
    auto form = Open(Quick(50));
    // Queued like the clicks, so the window closes at the first pass of the search. The object
    // itself belongs to the test and can still be examined afterwards.
    QMetaObject::invokeMethod(form.get(), "close", Qt::QueuedConnection);
    form->Button4->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Sensor.SearchOn, 0);
    // As with the stop button, the probe of the pass that handled the closing still goes out, and
    // no other follows.
    EXPECT_EQ(Hex(Line(8)), Hex(Probes(0, 0)));
    EXPECT_FALSE(sim.Line().WaitReceived(9, 200));
}

// The line pulled in the middle of a search: it stops there and says so,
// rather than run through the remaining addresses in a moment.
TEST_F(WindowTest, ALostLineStopsTheSearchAndSaysSo)
{
    Sensor().SetFault({devsim::SensorFault::Silent});
    auto form = Open(Quick(50));
    // At about 50 ms for a silent probe, some addresses are done by then and most are still ahead.
    // The line therefore goes in the middle of the search.
    QTimer::singleShot(300, form.get(), [&] { sim.Line().Vanish(); });
    form->Button4->click();
    EXPECT_EQ(form->Sensor.SearchOn, 0);
    const int stoppedAt = form->Edit2->text().toInt();
    EXPECT_GT(stoppedAt, 0);
    // A loose upper bound, as the timing varies. A search that ran on without the port would show
    // 255.
    EXPECT_LT(stoppedAt, 20);
    EXPECT_TRUE(form->PortError->text().startsWith("Port lost: " + QString::fromStdString(sim.Path())))
        << form->PortError->text().toStdString();
    // The address in the message must be the one Edit2 shows; indexOf gives -1 when the sentence
    // is missing.
    EXPECT_NE(form->PortError->toolTip().indexOf(QString("The search stopped at address %1.").arg(stoppedAt)), -1)
        << form->PortError->toolTip().toStdString();
    EXPECT_EQ(form->Link.DevAddr, 0);
}

// A lost port is said whichever exchange found it, once.
TEST_F(WindowTest, AReadOnALostLineSaysThePortIsLost)
{
    auto form = Open(Quick());
    form->Edit18->setText("7");
    // Gone after the opening succeeded but before the read, so it is the read that has to notice
    // the loss.
    sim.Line().Vanish();
    form->Button3->click();
    EXPECT_EQ(form->Label12->text(), "0");
    EXPECT_TRUE(form->PortError->text().startsWith("Port lost: ")) << form->PortError->text().toStdString();
}

// The program hands its register map to its line monitor: the Line window
// names the search's probes and the sensor's fields.
TEST_F(WindowTest, TheLineWindowNamesTheTrafficByTheSensorMap)
{
    auto form = Open(io6::SensorLinkProfile);
    form->Button4->click();
    form->Button3->click();
    auto* monitor = form->findChild<winlib::LineMonitor*>("LineMonitor");
    ASSERT_NE(monitor, nullptr);
    // Opened only after the exchanges, so the rows must have been recorded without the window.
    monitor->Open();
    monitor->Window()->Pull();
    std::vector<std::string> meanings;
    for (const auto& r : monitor->Window()->Model()->Rows())
        meanings.push_back(r.Meaning);
    // Guards the second row and the last one, which are taken by position below.
    ASSERT_GE(meanings.size(), 3u);
    // rfind with position 0 compares at the start only, so it returns 0 exactly when the text
    // begins this way. What follows in the row is left open.
    EXPECT_EQ(meanings[1].rfind("search: probe address 0: read 1 input register", 0), 0u) << meanings[1];
    // The last row is the sensor's reply to the read, with the values of Sample() named by the
    // map.
    EXPECT_EQ(meanings.back().rfind("sensor: ID 7, speed code 16 (19200), gas 2 Пропан, status 10100101, "
                                    "concentration -10, thresholds 30 and 200",
                                    0),
              0u)
        << meanings.back();
}

}  // namespace
