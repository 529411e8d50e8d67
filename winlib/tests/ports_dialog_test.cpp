// The Ports dialog: choices saved to the tools' settings and read by the next
// program that starts, IO6_COMn over them, bad input refused with its reason,
// Tests that open a port on a thread of their own (against a simulated
// device's pseudo-terminal, ser2net and the tests' own servers), and a
// settings file that is damaged or cannot be written.
#include "line.h"
#include "language.h"
#include "link_text.h"
#include "line_window.h"
#include "net_servers.h"
#include "reason_check.h"
#include "port_info.h"
#include "ports_dialog.h"
#include "settings.h"
#include "combo_box.h"
#include "dialogs.h"
#include "form.h"
#include "port_tips.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {

using namespace std::string_literals;

const QStringList kPorts{"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"};

// A program's window as the four build theirs: a port list with its
// tooltips, the line monitor, the Ports dialog with the program's speed.
class Host : public winlib::TForm {
public:
    explicit Host(const io6::LinkProfile& profile = io6::SensorLinkProfile, int speed = 9600)
        : TForm("Host"), link(profile), speed(speed)
    {
        cci = AddCombo("cci", kPorts, "Com1", 10, 10, 73, 21, nullptr);
        cci->setCurrentIndex(0);
        winlib::AttachPortTips(cci, io6::DescribePort);
        winlib::AttachLineMonitor(*this, link);
        tool = winlib::AttachPortsDialog(*this, link, cci, [this] { return this->speed; });
        resize(300, 200);
    }
    winlib::PortsDialog* OpenPorts()
    {
        tool->Open();
        return tool->Dialog();
    }
    io6::TComLink link;
    int speed;
    winlib::TComboBox* cci;
    winlib::PortsTool* tool;

protected:
    void FormActivate() override {}
};

std::string Bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s += char(b);
    return s;
}

QString Str(const std::string& s)
{
    return QString::fromStdString(s);
}

// Bytes as they are, 0 bytes included.
QByteArray Raw(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QPushButton* Ok(winlib::PortsDialog* d)
{
    return d->findChild<QDialogButtonBox*>("PortsButtons")->button(QDialogButtonBox::Ok);
}

// What a list item's tooltip shows, markup taken off.
QString TipOf(const winlib::TComboBox* list, int item)
{
    const QVariant tip = list->itemData(item, Qt::ToolTipRole);
    return tip.isValid() ? QTextDocumentFragment::fromHtml(tip.toString()).toPlainText() : QString();
}

QString SettingsFile()
{
    return winlib::ToolSettings()->fileName();
}

QByteArray FileBytes()
{
    QFile f(SettingsFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    QFile f(SettingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The stored choices, read as the next program would read them.
QStringList StoredKeys()
{
    const auto s = winlib::ToolSettings();
    s->beginGroup("Ports");
    return s->childKeys();
}

QString Stored(int n)
{
    return winlib::ToolSettings()->value(QString("Ports/Com%1").arg(n)).toString();
}

class PortsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean()
    {
        for (int n = 1; n <= 8; ++n) {
            ::unsetenv(("IO6_COM" + std::to_string(n)).c_str());
            ::unsetenv(("IO6_COM" + std::to_string(n) + "_ECHO").c_str());
            io6::SetPortChoice(n, "");
            io6::SetPortEchoChoice(n, false);
        }
        QFile::remove(SettingsFile());
        QDir(SettingsFile()).removeRecursively();
    }

    // A Test of row n, waited for; the result line.
    static QString TestRow(winlib::PortsDialog* d, int n, int waitMs = 10000)
    {
        d->TestButton(n)->click();
        EXPECT_TRUE(WaitUntil([d] { return !d->Testing(); }, waitMs));
        return d->Result()->text();
    }
};

TEST_F(PortsDialogTest, OpensBesideTheProgramFromItsMenuAndCtrlP)
{
    Host host;
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Beside Line… in the background menu, and on Ctrl+P.
    QStringList menu;
    for (QAction* a : host.actions())
        menu << a->text();
    EXPECT_EQ(menu, (QStringList{QString::fromUtf8("Line…"), QString::fromUtf8("Ports…")}));
    QAction* ports = host.findChild<QAction*>("PortsAction");
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(ports->shortcut(), QKeySequence("Ctrl+P"));
    QTest::keyClick(&host, Qt::Key_P, Qt::ControlModifier);
    winlib::PortsDialog* d = host.tool->Dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(d->frameGeometry().intersects(host.frameGeometry()));
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(d->findChild<QLabel*>(QString("PortsName%1").arg(n))->text(), QString("Com%1").arg(n));
        EXPECT_EQ(d->Choice(n)->currentText(), "automatic");
        // What automatic leads to now, as the rule finds it on this machine.
        const std::string now = io6::AutomaticComDevice(n);
        if (now.empty())
            EXPECT_EQ(d->Leads(n)->text(), QString("automatic: Com%1 leads to no serial device now").arg(n));
        else
            EXPECT_TRUE(d->Leads(n)->text().startsWith("automatic: now " + Str(now)))
                << d->Leads(n)->text().toStdString();
    }
    // Cancel keeps nothing of what was typed.
    d->Choice(2)->setEditText("socket://10.0.0.5:4001");
    d->reject();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(io6::PortChoice(2), "");
    EXPECT_TRUE(StoredKeys().isEmpty());
    host.tool->Open();
    EXPECT_EQ(d->Choice(2)->currentText(), "automatic");
}

// The first look: a heading of one sentence with the rest a click away,
// each row's path whole or cut in the middle with the whole in its
// tooltip, and the network forms offered in every list.
TEST_F(PortsDialogTest, TheHeadingTheRowsAndTheFormsInTheLists)
{
    devsim::PtyLine device;
    const QTemporaryDir names;
    const std::string byId = names.filePath("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").toStdString();
    const std::string huge = names.filePath(QString(200, 'n') + "-if00-port0").toStdString();
    std::filesystem::create_symlink(device.Path(), byId);
    std::filesystem::create_symlink(device.Path(), huge);
    EXPECT_TRUE(winlib::SavePortChoices({{1, byId}, {2, huge}}));
    Host host;
    host.show();
    winlib::PortsDialog* d = host.OpenPorts();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));

    auto* heading = d->findChild<QLabel*>("PortsHeading");
    auto* more = d->findChild<QLabel*>("PortsMore");
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(more, nullptr);
    const QString said = QTextDocumentFragment::fromHtml(heading->text()).toPlainText();
    EXPECT_EQ(said, QString::fromUtf8("Where each Com item of the program's port list leads. more…"));
    EXPECT_LE(heading->height(), 2 * heading->fontMetrics().lineSpacing() + 8);
    EXPECT_FALSE(more->isVisible());
    emit heading->linkActivated("more");
    EXPECT_TRUE(more->isVisible());
    EXPECT_TRUE(more->text().contains("rfc2217://host:port")) << more->text().toStdString();
    emit heading->linkActivated("more");
    EXPECT_FALSE(more->isVisible());

    // A stable name of 60-odd characters is shown whole; one of 200 and
    // more is cut in the middle, its start and its end in view.
    for (const auto& [n, path] : {std::pair{1, byId}, std::pair{2, huge}}) {
        SCOPED_TRACE(n);
        QComboBox* c = d->Choice(n);
        EXPECT_EQ(c->currentText(), Str(path));
        EXPECT_EQ(c->toolTip(), Str(path));
        const QString shown = d->ShownChoice(n);
        const QFontMetrics fm(c->lineEdit()->font());
        EXPECT_LE(fm.horizontalAdvance(shown), c->lineEdit()->width());
        if (n == 1) {
            EXPECT_EQ(shown, Str(path));
        } else {
            EXPECT_LT(shown.size(), Str(path).size());
            EXPECT_TRUE(shown.startsWith(Str(path).left(10))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith("-if00-port0")) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        }
    }
    // While edited, the edit holds the whole text.
    d->Choice(2)->lineEdit()->setFocus();
    d->activateWindow();
    if (QTest::qWaitForWindowActive(d) && d->Choice(2)->lineEdit()->hasFocus()) {
        EXPECT_EQ(d->ShownChoice(2), Str(huge));
    }

    // The forms: picked, the form stands in the edit with "host" selected,
    // and typing puts the server's name in its place.
    QComboBox* c = d->Choice(4);
    for (const QString form : {"rfc2217://host:port", "socket://host:port"}) {
        SCOPED_TRACE(form.toStdString());
        const int item = c->findText(form);
        ASSERT_GE(item, 0);
        EXPECT_FALSE(c->itemData(item, Qt::ToolTipRole).toString().isEmpty());
        c->setCurrentIndex(item);
        emit c->activated(item);
        EXPECT_EQ(c->currentText(), form);
        EXPECT_EQ(c->lineEdit()->selectedText(), "host");
        c->lineEdit()->insert("plant-gw");
        EXPECT_EQ(c->currentText(), QString(form).replace("host", "plant-gw"));
        EXPECT_TRUE(d->Leads(4)->text().contains("bad port number 'port'")) << d->Leads(4)->text().toStdString();
    }
    c->lineEdit()->setText("socket://plant-gw:4001");
    EXPECT_TRUE(d->Apply()) << d->Result()->text().toStdString();
    EXPECT_EQ(Stored(4), "socket://plant-gw:4001");
}

// A Test's result longer than its three lines is cut with "…", and the
// whole is its tooltip and a click away.
TEST_F(PortsDialogTest, ALongTestResultReadsWhole)
{
    winlib::DialogHook::Install([](const QString&) { return true; });  // notes are kept, not shown
    struct Unhook {
        ~Unhook() { winlib::DialogHook::Remove(); }
    } unhook;
    Host host;
    host.show();
    winlib::PortsDialog* d = host.OpenPorts();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    std::string path = "/dev";
    for (int i = 0; i < 20; ++i)
        path += "/no-such-folder-of-this-test";
    d->Choice(3)->setEditText(Str(path));
    const QString result = TestRow(d, 3);
    EXPECT_TRUE(result.startsWith("Com3 does not open: " + Str(path) + ": No such file")) << result.toStdString();
    EXPECT_TRUE(d->Result()->Cut());
    testsupport::ExpectReasonReachable(d->Result(), result);
    // A short one stands whole.
    d->Choice(3)->setEditText("rfc2217://plant gw:2000");
    d->TestButton(3)->click();
    EXPECT_FALSE(d->Result()->Cut());
    EXPECT_EQ(d->Result()->ShownLines().join(QString()).remove(' '), d->Result()->text().remove(' '));
}

// In a Russian session the rows say what the link library says in Russian,
// as the port lists do; on Windows that is "the system's own port of that
// name" of every automatic row.
TEST_F(PortsDialogTest, TheRowsSpeakRussianInARussianSession)
{
    struct Russian {
        Russian() { EXPECT_TRUE(winlib::UseLanguage(winlib::Language::Russian)); }
        ~Russian() { winlib::UseLanguage(winlib::Language::English); }
    } russian;
    const auto ru = [](const char* context, const char* text) { return QCoreApplication::translate(context, text); };
    const QString server = ru("LinkText", "serial server on the network at %1, %2: the program sets the server's line");
    ASSERT_NE(server, "serial server on the network at %1, %2: the program sets the server's line");
    EXPECT_TRUE(winlib::SavePortChoices({{2, "rfc2217://10.0.0.5:2000"}}));
    const int nobody = nettest::FreePort();
    Host host;
    winlib::PortsDialog* d = host.OpenPorts();
    EXPECT_EQ(d->Choice(1)->currentText(), ru("PortsDialog", "automatic"));
    const QString leads = d->Leads(2)->text();
    EXPECT_TRUE(leads.contains(QString(server).replace("%1", "10.0.0.5:2000").replace("%2", "RFC 2217")))
        << leads.toStdString();
    EXPECT_FALSE(leads.contains("serial server")) << leads.toStdString();
    EXPECT_FALSE(d->Leads(2)->toolTip().contains("serial server")) << d->Leads(2)->toolTip().toStdString();
    // A Test's result too.
    d->Choice(3)->setEditText("socket://127.0.0.1:" + QString::number(nobody));
    const QString result = TestRow(d, 3);
    EXPECT_EQ(result, ru("PortsDialog", "Com%1 does not open: %2")
                          .arg(3)
                          .arg("127.0.0.1:" + QString::number(nobody) + ": " + ru("LinkText", "connection refused")));
    // The words of a Windows row, as the dialog shows them there.
    const QString own = winlib::LinkText(std::string("COM1, the system's own port of that name: not present"));
    EXPECT_EQ(own, ru("LinkText", "%1, the system's own port of that name").arg("COM1") + ": " +
                       ru("LinkText", "not present"));
}

TEST_F(PortsDialogTest, AChoiceIsSavedAndTheNextProgramOpensIt)
{
    devsim::PtyLine device;
    {
        Host first(io6::EventLinkProfile);
        first.show();
        winlib::PortsDialog* d = first.OpenPorts();
        d->Choice(2)->setEditText("  " + Str(device.Path()) + " ");
        EXPECT_EQ(d->Leads(2)->text(), "present");
        d->Choice(3)->setEditText("Socket://10.0.0.5:04001");
        // What a network row leads to fits its two lines.
        EXPECT_FALSE(d->Leads(3)->Cut()) << d->Leads(3)->ShownLines().join('|').toStdString();
        Ok(d)->click();
        EXPECT_FALSE(d->isVisible());
        // Applied in this program at once, its port list's tooltips with it.
        EXPECT_EQ(io6::PortChoice(2), device.Path());
        EXPECT_TRUE(TipOf(first.cci, 1).startsWith(Str(device.Path()) + " (chosen in Ports)"))
            << TipOf(first.cci, 1).toStdString();
        EXPECT_TRUE(TipOf(first.cci, 2).startsWith("socket://10.0.0.5:4001 (chosen in Ports)"));
    }
    // Only what was chosen is in the file, in its normal form.
    EXPECT_EQ(StoredKeys(), (QStringList{"Com2", "Com3"}));
    EXPECT_EQ(Stored(2), Str(device.Path()));
    EXPECT_EQ(Stored(3), "socket://10.0.0.5:4001");

    // Another program starts: what this process held is gone, the file is not.
    for (int n = 1; n <= 8; ++n)
        io6::SetPortChoice(n, "");
    Host second(io6::SetLinkProfile);
    EXPECT_TRUE(second.tool->LoadProblems().isEmpty());
    second.link.NCom = 2;
    ASSERT_TRUE(second.link.OpenCom(2048, 2048, 9600)) << second.link.LastError();
    EXPECT_EQ(second.link.OpenDevice(), device.Path());
    second.link.WriteStr("ping");
    uint8_t got[8] = {};
    EXPECT_EQ(device.Receive(got, 4, 2000), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 4), "ping");
    // Its dialog shows the choices as stored; back to automatic removes one.
    winlib::PortsDialog* d = second.OpenPorts();
    EXPECT_EQ(d->Choice(3)->currentText(), "socket://10.0.0.5:4001");
    d->Choice(3)->setEditText("automatic");
    Ok(d)->click();
    EXPECT_EQ(StoredKeys(), QStringList{"Com2"});
    EXPECT_EQ(io6::PortChoice(3), "");
}

// Echo removal is kept with the port's other choices, read by the next
// program, and used from its next open; IO6_COMn_ECHO decides over it.
TEST_F(PortsDialogTest, EchoRemovalIsSavedBesideTheChoiceAndUsedByTheNextOpen)
{
    devsim::PtyLine device;
    {
        Host first;
        first.show();
        winlib::PortsDialog* d = first.OpenPorts();
        d->Choice(2)->setEditText(Str(device.Path()));
        d->EchoBox(2)->setChecked(true);
        Ok(d)->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(io6::PortEchoChoice(2));
    }
    EXPECT_EQ(StoredKeys(), (QStringList{"Com2", "Com2Echo"}));
    EXPECT_EQ(winlib::ToolSettings()->value("Ports/Com2Echo").toString(), "true");

    io6::SetPortEchoChoice(2, false);
    Host second;
    EXPECT_TRUE(second.tool->LoadProblems().isEmpty()) << second.tool->LoadProblems().join('|').toStdString();
    EXPECT_TRUE(io6::PortEchoChoice(2));
    second.link.NCom = 2;
    ASSERT_TRUE(second.link.OpenCom(2048, 2048, 9600)) << second.link.LastError();
    EXPECT_TRUE(second.link.EchoRemoval());

    // The environment over the box, which then cannot be changed.
    ::setenv("IO6_COM2_ECHO", "0", 1);
    winlib::PortsDialog* d = second.OpenPorts();
    EXPECT_FALSE(d->EchoBox(2)->isChecked());
    EXPECT_FALSE(d->EchoBox(2)->isEnabled());
    ::unsetenv("IO6_COM2_ECHO");
    d->Refresh();
    EXPECT_TRUE(d->EchoBox(2)->isChecked());
    d->EchoBox(2)->setChecked(false);
    Ok(d)->click();
    EXPECT_EQ(StoredKeys(), QStringList{"Com2"});
    EXPECT_FALSE(io6::PortEchoChoice(2));
}

TEST_F(PortsDialogTest, ANetworkChoiceIsOpenedByTheNextProgramThroughTheServer)
{
    devsim::PtyLine device;
    nettest::Ser2Net server(device.Path());
    {
        Host first;
        first.OpenPorts()->Choice(5)->setEditText(Str(server.RfcUrl()));
        first.tool->Dialog()->Choice(6)->setEditText(Str(server.RawUrl()));
        EXPECT_TRUE(first.tool->Dialog()->Apply());
    }
    for (int n = 1; n <= 8; ++n)
        io6::SetPortChoice(n, "");
    for (const int n : {5, 6}) {
        SCOPED_TRACE(n);
        Host second(io6::SetLinkProfile);
        second.link.NCom = n;
        ASSERT_TRUE(second.link.OpenCom(2048, 2048, 9600)) << second.link.LastError();
        EXPECT_TRUE(second.link.NetworkPort());
        second.link.WriteStr("Q\xFF");
        std::string got;
        uint8_t buf[16];
        while (got.size() < 2) {
            const int k = device.Receive(buf, sizeof buf, 3000);
            if (k <= 0)
                break;
            got.append(reinterpret_cast<char*>(buf), size_t(k));
        }
        EXPECT_EQ(got, "Q\xFF");
        second.link.CloseCom();  // the server takes one client
    }
}

TEST_F(PortsDialogTest, TheEnvironmentDecidesAndTheDialogSaysSo)
{
    devsim::PtyLine device;
    EXPECT_TRUE(winlib::SavePortChoices({{1, "socket://10.0.0.5:4001"}}));
    ::setenv("IO6_COM1", device.Path().c_str(), 1);
    Host host;
    EXPECT_EQ(io6::PortChoice(1), "socket://10.0.0.5:4001");  // read, and set aside
    winlib::PortsDialog* d = host.OpenPorts();
    EXPECT_FALSE(d->Choice(1)->isEnabled());
    EXPECT_EQ(d->Choice(1)->currentText(), Str(device.Path()));
    const QString leads = d->Leads(1)->text();
    EXPECT_TRUE(leads.startsWith("IO6_COM1 decides: " + Str(device.Path()))) << leads.toStdString();
    EXPECT_TRUE(leads.contains("the stored choice socket://10.0.0.5:4001 is set aside")) << leads.toStdString();
    EXPECT_TRUE(d->Choice(2)->isEnabled());
    // OK leaves the stored choice under the variable alone.
    d->Choice(2)->setEditText("rfc2217://10.0.0.6:2000");
    Ok(d)->click();
    EXPECT_EQ(Stored(1), "socket://10.0.0.5:4001");
    EXPECT_EQ(Stored(2), "rfc2217://10.0.0.6:2000");
    // A Test of that row tries what the variable names; the program opens it.
    EXPECT_TRUE(TestRow(host.OpenPorts(), 1).startsWith("Com1 opens: " + Str(device.Path()) + ": open at 9600 baud"));
    host.link.NCom = 1;
    ASSERT_TRUE(host.link.OpenCom(2048, 2048, 9600)) << host.link.LastError();
    EXPECT_EQ(host.link.OpenDevice(), device.Path());
}

TEST_F(PortsDialogTest, BadInputIsRefusedWithItsReasonAndNothingIsSaved)
{
    const struct {
        const char* typed;
        const char* reason;
    } cases[] = {
        {"rfc2217://plant gw:2000", "an address has no spaces inside"},
        {"rfc2217://10.0.0.1", "the port number is missing"},
        {"socket://10.0.0.1:", "the port number is missing"},
        {"10.0.0.1:2000", "a network address begins with its kind"},
        {"telnet://10.0.0.1:23", "unknown kind of port 'telnet://'"},
        {"ttyUSB0", "neither a device's full path"},
    };
    Host host;
    winlib::PortsDialog* d = host.OpenPorts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        d->Choice(5)->setEditText("socket://10.0.0.5:4001");  // a good row beside it is not kept either
        d->Choice(4)->setEditText(c.typed);
        EXPECT_TRUE(d->Leads(4)->text().contains(c.reason)) << d->Leads(4)->text().toStdString();
        EXPECT_FALSE(d->Apply());
        EXPECT_TRUE(d->isVisible());
        const QString result = d->Result()->text();
        EXPECT_TRUE(result.startsWith("Com4: ")) << result.toStdString();
        EXPECT_TRUE(result.contains(c.reason)) << result.toStdString();
        EXPECT_TRUE(result.endsWith("Nothing was saved.")) << result.toStdString();
        // A Test of it says the same at once, without opening anything.
        d->TestButton(4)->click();
        EXPECT_FALSE(d->Testing());
        EXPECT_TRUE(d->Result()->text().contains(c.reason)) << d->Result()->text().toStdString();
        EXPECT_FALSE(QFile::exists(SettingsFile()));
        EXPECT_EQ(io6::PortChoice(4), "");
        EXPECT_EQ(io6::PortChoice(5), "");
    }
    // Stored by any other way, a bad choice does not reach the file either.
    QString why;
    EXPECT_FALSE(winlib::SavePortChoices({{2, "/dev/ttyS0"}, {3, "rfc2217://a b:1"}}, &why));
    EXPECT_TRUE(why.contains("no spaces inside")) << why.toStdString();
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

// The servers a Test can meet, and what its result line says of each.
TEST_F(PortsDialogTest, TestSaysWhatHappenedWhileTheDialogStaysResponsive)
{
    devsim::PtyLine device;
    nettest::Ser2Net server(device.Path());
    nettest::UnansweredPort silent;
    nettest::FakeServer garbage([](nettest::FakeServer::Conn& c) {
        c.WaitFor(Bytes({0xFF, 0xFB, 44}), 3000);
        c.Send(Bytes({0xFF, 0xFA, 99}) + std::string(300, 'x'));  // a sub-negotiation without end
    });
    const std::string silentAt = "127.0.0.1:" + std::to_string(silent.Port());
    const int nobody = nettest::FreePort();
    const struct {
        std::string typed;
        QString result;
    } cases[] = {
        {server.RfcUrl(),
         "Com3 opens: " + Str(server.RfcUrl()) + ": open at 19200 baud; RFC 2217: the server set 19200 baud"},
        {server.RawUrl(), "Com3 opens: " + Str(server.RawUrl()) + ": open at 19200 baud; raw TCP"},
        {device.Path(), "Com3 opens: " + Str(device.Path()) + ": open at 19200 baud"},
        {"socket://127.0.0.1:" + std::to_string(nobody),
         "Com3 does not open: 127.0.0.1:" + QString::number(nobody) + ": connection refused"},
        {"rfc2217://no-such-host.invalid:2000", "Com3 does not open: no-such-host.invalid:2000: the host name"},
        {garbage.Url("rfc2217"), "Com3 does not open: 127.0.0.1:" + QString::number(garbage.Port()) +
                                     ": the server sent a Telnet sub-negotiation without end"},
        {"rfc2217://" + silentAt, "Com3 does not open: no answer from " + Str(silentAt) + " in 3 s"},
        {"/dev/no-such-port-here", "Com3 does not open: /dev/no-such-port-here: No such file"},
    };
    Host host(io6::SensorLinkProfile, 19200);  // the program's speed is what a Test opens at
    winlib::PortsDialog* d = host.OpenPorts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        d->Choice(3)->setEditText(Str(c.typed));
        d->TestButton(3)->click();
        // The click is back before the open ends: the dialog takes events
        // meanwhile, and one Test goes at a time.
        EXPECT_TRUE(d->Testing());
        EXPECT_TRUE(d->Result()->text().startsWith("Com3: opening " + Str(c.typed) + " at 19200 baud"));
        for (int n = 1; n <= 8; ++n)
            EXPECT_FALSE(d->TestButton(n)->isEnabled());
        ASSERT_TRUE(WaitUntil([d] { return !d->Testing(); }, 10000));
        EXPECT_TRUE(d->Result()->text().startsWith(c.result)) << d->Result()->text().toStdString();
        EXPECT_TRUE(d->TestButton(3)->isEnabled());
    }
    // A Test keeps nothing and leaves the program's own link alone.
    EXPECT_FALSE(QFile::exists(SettingsFile()));
    EXPECT_EQ(host.link.hCom, io6::TComLink::NoPort);
    EXPECT_TRUE(host.link.Record().Entries().empty());
}

TEST_F(PortsDialogTest, TheProgramsOwnOpenPortIsNotOpenedASecondTime)
{
    devsim::PtyLine device;
    // The same device under a stable name.
    const QTemporaryDir names;
    const std::string byName = names.filePath("usb-Adapter-if00-port0").toStdString();
    std::filesystem::create_symlink(device.Path(), byName);
    Host host(io6::SetLinkProfile);
    io6::SetPortChoice(2, device.Path());
    host.link.NCom = 2;
    ASSERT_TRUE(host.link.OpenCom(2048, 2048, 9600));
    winlib::PortsDialog* d = host.OpenPorts();
    for (const std::string& name : {device.Path(), byName}) {
        SCOPED_TRACE(name);
        d->Choice(2)->setEditText(Str(name));
        d->TestButton(2)->click();
        EXPECT_FALSE(d->Testing());
        EXPECT_EQ(d->Result()->text(), "Com2: " + Str(name) +
                                           " is the port this program has open now; the test leaves it alone "
                                           "(the Line window's open entry says how it opened)");
    }
    // Still the program's, and still working.
    EXPECT_TRUE(host.link.Configured());
    host.link.WriteStr("ok");
    uint8_t got[4] = {};
    EXPECT_EQ(device.Receive(got, 2, 2000), 2);
}

// Stored values that cannot be used: said at start (standard error, the
// dialog), the items automatic, and left in the file as they are by an OK
// that does not change their rows.
TEST_F(PortsDialogTest, StoredValuesThatCannotBeUsedAreSaidAndLeftAsTheyAre)
{
    const struct {
        const char* what;
        QByteArray file;
        std::map<int, std::string> chosen;  // the items not automatic afterwards
        QStringList problems;               // what each problem line begins with
    } cases[] = {
        {"values that no longer check",
         "[Ports]\nCom1=rfc2217://plant gw:2000\nCom2=/dev/ttyS0\nCom3=ttyUSB0\nCom4=socket://10.0.0.1\n"
         "Com5=rfc2217://op:hunter2@plant:2000\n",
         {{2, "/dev/ttyS0"}},
         {"Com1: the stored choice is left out ('rfc2217://plant gw:2000': an address has no spaces inside",
          "Com3: the stored choice is left out ('ttyUSB0' is neither",
          "Com4: the stored choice is left out ('socket://10.0.0.1': the port number is missing",
          "Com5: the stored choice is left out ('rfc2217://\u2026@plant:2000': a serial server's address holds "
          "no user"}},
        {"values that are no text",
         "[Ports]\nCom1=a, b\nCom2=\"/dev/tty, S0\"\nCom5=@ByteArray(/dev/ttyS1)\nCom6=@Variant(\\0\\0\\0\\x7f)\n",
         {{2, "/dev/tty, S0"}},
         {"Com1: the stored value is no text that can be read", "Com5: the stored value is no text that can be read",
          "Com6: the stored value is no text that can be read"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.file);
        Host host;
        for (int n = 1; n <= 8; ++n) {
            const auto it = c.chosen.find(n);
            EXPECT_EQ(io6::PortChoice(n), it == c.chosen.end() ? "" : it->second) << n;
        }
        const QStringList problems = host.tool->LoadProblems();
        ASSERT_EQ(problems.size(), c.problems.size()) << problems.join('\n').toStdString();
        for (int i = 0; i < int(c.problems.size()); ++i) {
            EXPECT_TRUE(problems[i].startsWith(c.problems[i])) << problems[i].toStdString();
            EXPECT_TRUE(problems[i].endsWith("is automatic")) << problems[i].toStdString();
            EXPECT_FALSE(problems[i].contains("hunter2")) << problems[i].toStdString();
        }
        // The dialog says what was found, on each such row too.
        winlib::PortsDialog* d = host.OpenPorts();
        QLabel* note = d->findChild<QLabel*>("PortsNote");
        EXPECT_TRUE(note->isVisible());
        for (const QString& p : c.problems)
            EXPECT_TRUE(note->text().contains(p.left(30))) << note->text().toStdString();
        EXPECT_TRUE(d->Leads(1)->text().contains("stays in the file as it is until this row is changed"))
            << d->Leads(1)->text().toStdString();
        EXPECT_EQ(d->Choice(1)->currentText(), "automatic");
        // OK with another row changed stores that row alone.
        d->Choice(7)->setEditText("/dev/ttyS7");
        EXPECT_TRUE(d->Apply()) << d->Result()->text().toStdString();
        EXPECT_EQ(Stored(7), "/dev/ttyS7");
        const QByteArray after = FileBytes();
        for (const QByteArray& line : c.file.split('\n'))
            EXPECT_TRUE(after.contains(line + "\n") || line.isEmpty()) << line.toStdString() << "\n"
                                                                        << after.toStdString();
        // The next start finds the same, and picking a row's item clears it.
        Host next;
        EXPECT_EQ(next.tool->LoadProblems().size(), c.problems.size());
        EXPECT_EQ(io6::PortChoice(7), "/dev/ttyS7");
        winlib::PortsDialog* again = next.OpenPorts();
        QComboBox* one = again->Choice(1);
        one->setCurrentIndex(0);  // "automatic", picked as the operator would
        emit one->activated(0);
        EXPECT_TRUE(again->Apply()) << again->Result()->text().toStdString();
        EXPECT_FALSE(StoredKeys().contains("Com1"));
        EXPECT_TRUE(StoredKeys().contains(c.problems.size() > 1 ? "Com5" : "Com1"));
        EXPECT_EQ(Stored(7), "/dev/ttyS7");
    }
}

// A file that is not the tools' own (a link to a file of the user's,
// junk, lines of someone else's): said at start and on OK, never written.
TEST_F(PortsDialogTest, ASettingsFileThatIsNotOursIsSaidAndNeverWritten)
{
    const QString other = QFileInfo(SettingsFile()).path() + "/../my-notes.txt";
    const struct {
        const char* what;
        QByteArray file;
        bool link;
        const char* reason;
    } cases[] = {
        {"a link to a file of the user's", "milk\neggs = 12\n[shop]\n", true, "is a link to"},
        {"broken lines", "[Ports\nCom1=/dev/ttyS0\n[Ports]\ngarbage\n", false,
         "line 1, holds what these tools do not write"},
        {"no text file at all", Raw("\x7f" "ELF\x02\x01\x01\0\0\0\0\xff\xff\n[\n=\n"s), false,
         "is not a text file of these tools"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clean();
        if (c.link) {
            QDir().mkpath(QFileInfo(SettingsFile()).path());
            QFile f(other);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.file);
            f.close();
            std::filesystem::create_symlink(other.toStdString(), SettingsFile().toStdString());
        } else {
            WriteFile(c.file);
        }
        Host host;
        const QStringList problems = host.tool->LoadProblems();
        ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
        EXPECT_TRUE(problems[0].contains(c.reason)) << problems[0].toStdString();
        winlib::PortsDialog* d = host.OpenPorts();
        QLabel* note = d->findChild<QLabel*>("PortsNote");
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().contains(c.reason)) << note->text().toStdString();
        d->Choice(2)->setEditText("/dev/ttyS2");
        EXPECT_FALSE(d->Apply());
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(d->Result()->text().startsWith(
            "The choices hold until this program ends, but they could not be saved: "))
            << d->Result()->text().toStdString();
        EXPECT_TRUE(d->Result()->text().contains(c.reason)) << d->Result()->text().toStdString();
        EXPECT_EQ(io6::PortChoice(2), "/dev/ttyS2");  // for this run
        // Nor does the Line window's layout, kept as it closes.
        QAction* line = host.findChild<QAction*>("LineAction");
        ASSERT_NE(line, nullptr);
        line->trigger();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "LineWindow" && w->isVisible())
                w->close();
        QFile kept(c.link ? other : SettingsFile());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.file);
        EXPECT_EQ(QFileInfo(SettingsFile()).isSymLink(), c.link);
    }
    QFile::remove(other);
}

TEST_F(PortsDialogTest, ASettingsFileThatCannotBeWrittenIsSaidAndTheChoiceHoldsForThisRun)
{
    Host host;
    winlib::PortsDialog* d = host.OpenPorts();
    // A folder where the file should be: no one can write it, root included.
    ASSERT_TRUE(QDir().mkpath(SettingsFile()));
    d->Choice(2)->setEditText("socket://10.0.0.5:4001");
    EXPECT_FALSE(d->Apply());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->Result()->text(), "The choices hold until this program ends, but they could not be saved: " +
                                       SettingsFile() + " is not a plain file; nothing is written to it");
    EXPECT_EQ(io6::PortChoice(2), "socket://10.0.0.5:4001");
    EXPECT_TRUE(TipOf(host.cci, 1).startsWith("socket://10.0.0.5:4001 (chosen in Ports)"));
    // Once it can be written, OK saves what is still unsaved.
    ASSERT_TRUE(QDir(SettingsFile()).removeRecursively());
    EXPECT_TRUE(d->Apply());
    EXPECT_EQ(Stored(2), "socket://10.0.0.5:4001");
}

}  // namespace
