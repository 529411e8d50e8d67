// The line monitor on the offscreen platform: the Line window over a link
// talking to the simulated card terminal, its filters, pause, clear and
// save, its bounds, and the --line-log file.
#include "line_window.h"
#include "dialogs.h"
#include "form.h"

#include "device_maps.h"
#include "cards_sim.h"
#include "line.h"
#include "cmdline.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The card reader's time-outs with a silent read cut to about 0.3 s.
io6::LinkProfile QuickCards()
{
    io6::LinkProfile p = io6::CardLinkProfile;
    p.ReadPerByte = 1;
    p.ReadConstant = 50;
    return p;
}

// The tables a program hands its monitor: the card reader's map, or the
// event reader's letters.
linemon::Protocol TablesOf(const io6::LinkProfile& profile)
{
    return profile.HasModbus ? linemon::Protocol::ModbusMaster(&linemon::CardLineMap()) : linemon::Protocol::Terminal();
}

// A program's window as the four build theirs: the link a member, the
// monitor attached last in the constructor.
class Host : public winlib::TForm {
public:
    explicit Host(const io6::LinkProfile& profile = QuickCards()) : TForm("Host"), link(profile)
    {
        edit = AddEdit("Edit1", "1", 10, 10, 60, 21);
        monitor = winlib::AttachLineMonitor(*this, link, TablesOf(profile));
    }
    io6::TComLink link;
    QLineEdit* edit;
    winlib::LineMonitor* monitor;

protected:
    void FormActivate() override {}
};

std::string ReadAll(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Lines(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

class LineWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        winlib::DialogHook::Install([](const QString&) { return true; });
        setenv("IO6_COM1", sim.Path().c_str(), 1);
        sim.As<devsim::CardTerminal>().SetFrozen(true);
    }
    void TearDown() override
    {
        winlib::SetCommandLine({});
        winlib::DialogHook::Remove();
        unsetenv("IO6_COM1");
    }

    // Opens Com1 and reads card n's buffer as cardbuf does; returns the count.
    static int Poll(io6::TComLink& link, int card)
    {
        link.DevAddr = 1;
        link.ModbusReadInput(uint16_t(0x3F00 + card * 0x100), 16);
        io6::Bytes reply;
        return link.ReadStr(reply);
    }
    static void Open(io6::TComLink& link)
    {
        link.NCom = 1;
        ASSERT_TRUE(link.OpenCom(2048, 2048, 9600)) << link.LastError();
    }
    static winlib::LineWindow* Window(Host& host)
    {
        host.monitor->Open();
        return host.monitor->Window();
    }
    static bool WaitRows(winlib::LineWindow* w, int rows)
    {
        return QTest::qWaitFor([&] { return w->Model()->rowCount() >= rows; }, 3000);
    }
    static QString Cell(winlib::LineWindow* w, int row, int col)
    {
        auto* table = w->findChild<QTableView*>("LineTable");
        return table->model()->index(row, col).data().toString();
    }

    devsim::Simulator sim{std::make_unique<devsim::CardTerminal>(1)};
};

TEST_F(LineWindowTest, CtrlLOpensItAndTheProgramsWindowStaysAsItWas)
{
    Host host;
    const QRect editAt = host.edit->geometry();
    const auto ownWidgets = host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.activateWindow();
    host.edit->setFocus();
    QTest::keyClick(host.edit, Qt::Key_L, Qt::ControlModifier);
    winlib::LineWindow* w = host.monitor->Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Line — cardbuf"));
    EXPECT_TRUE(w->isWindow());
    // The form's background menu offers it too.
    QAction* a = host.monitor->Action();
    EXPECT_TRUE(host.actions().contains(a));
    EXPECT_EQ(a->text(), QString::fromUtf8("Line…"));
    EXPECT_EQ(a->shortcut(), QKeySequence("Ctrl+L"));
    // Nothing of the form moved or was added to it but the separate window.
    EXPECT_EQ(host.edit->geometry(), editAt);
    auto now = host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    now.removeAll(w);
    EXPECT_EQ(now, ownWidgets);
    // A second Ctrl+L brings up the same window.
    w->hide();
    a->trigger();
    EXPECT_EQ(host.monitor->Window(), w);
    EXPECT_TRUE(w->isVisible());
    // Closing the program's window takes the line with it.
    host.close();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(LineWindowTest, ShowsEachExchangeWithItsMeaningAsItHappens)
{
    Host host;
    winlib::LineWindow* w = Window(host);
    Open(host.link);
    ASSERT_EQ(Poll(host.link, 1), 37);
    ASSERT_TRUE(WaitRows(w, 3));  // by the window's own timer
    EXPECT_EQ(Cell(w, 0, winlib::LineModel::Direction), "open");
    EXPECT_TRUE(Cell(w, 0, winlib::LineModel::Meaning).startsWith("open COM1 (" + QString::fromStdString(sim.Path())));
    EXPECT_EQ(Cell(w, 1, winlib::LineModel::Direction), "TX");
    EXPECT_EQ(Cell(w, 1, winlib::LineModel::Hex), "01 04 40 00 00 10 E4 06");
    EXPECT_TRUE(Cell(w, 1, winlib::LineModel::Meaning).startsWith("buffer of card 1: read 16 input registers"));
    EXPECT_EQ(Cell(w, 2, winlib::LineModel::Direction), "RX");
    EXPECT_TRUE(Cell(w, 2, winlib::LineModel::Meaning).startsWith("values of card 1:"));
    EXPECT_TRUE(Cell(w, 2, winlib::LineModel::Meaning).contains(QString::fromUtf8("CRC good")));
    EXPECT_TRUE(Cell(w, 2, winlib::LineModel::Meaning).contains("ms of silence after the last byte"));
    EXPECT_FALSE(Cell(w, 2, winlib::LineModel::Delta).isEmpty());
    EXPECT_TRUE(Cell(w, 2, winlib::LineModel::Hex).endsWith("(+13 bytes)"));
    // Picking a row shows all of its bytes.
    auto* table = w->findChild<QTableView*>("LineTable");
    table->selectRow(2);
    const QString details = w->findChild<QPlainTextEdit*>("LineDetails")->toPlainText();
    EXPECT_TRUE(details.contains("values of card 1:"));
    EXPECT_TRUE(details.contains("    32  "));  // the third line of the dump: bytes 32 to 36
}

TEST_F(LineWindowTest, FiltersPauseAndClear)
{
    Host host;
    winlib::LineWindow* w = Window(host);
    Open(host.link);
    Poll(host.link, 1);
    sim.As<devsim::CardTerminal>().SetSilentCard(2);
    Poll(host.link, 2);  // no reply: an error
    ASSERT_TRUE(WaitRows(w, 5));
    auto* table = w->findChild<QTableView*>("LineTable");

    w->findChild<QComboBox*>("LineDirection")->setCurrentIndex(2);  // RX (in)
    ASSERT_EQ(table->model()->rowCount(), 3);  // the open and two reads
    EXPECT_EQ(Cell(w, 1, winlib::LineModel::Direction), "RX");
    w->findChild<QComboBox*>("LineDirection")->setCurrentIndex(1);  // TX (out)
    EXPECT_EQ(table->model()->rowCount(), 3);
    w->findChild<QComboBox*>("LineDirection")->setCurrentIndex(0);
    w->findChild<QCheckBox*>("LineErrorsOnly")->setChecked(true);
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_TRUE(Cell(w, 0, winlib::LineModel::Meaning).startsWith("no reply"));
    w->findChild<QCheckBox*>("LineErrorsOnly")->setChecked(false);

    // Paused, the view takes nothing and says what waits; resumed, it catches up.
    w->findChild<QPushButton*>("LinePause")->click();
    EXPECT_TRUE(w->Paused());
    Poll(host.link, 1);
    QTest::qWait(3 * winlib::LineWindow::PullIntervalMs);
    EXPECT_EQ(w->Model()->rowCount(), 5);
    EXPECT_TRUE(w->findChild<QLabel*>("LineStatus")->text().contains("paused, 2 new entries not shown yet"))
        << w->findChild<QLabel*>("LineStatus")->text().toStdString();
    w->findChild<QPushButton*>("LinePause")->click();
    EXPECT_EQ(w->Model()->rowCount(), 7);

    w->findChild<QPushButton*>("LineClear")->click();
    EXPECT_EQ(w->Model()->rowCount(), 0);
    Poll(host.link, 1);
    ASSERT_TRUE(WaitRows(w, 2));
    EXPECT_EQ(Cell(w, 0, winlib::LineModel::Direction), "TX");
}

TEST_F(LineWindowTest, FaultsOnTheLineShowAsWhatTheyAre)
{
    // A read interval long enough that a reply paused for 60 ms stays one
    // read in two pieces: a pseudo-terminal delivers bytes at once, while the
    // link allows each lot the time it would take on the wire.
    io6::LinkProfile p = QuickCards();
    p.ReadInterval = 400;  // far above the pause, however busy the machine
    Host host(p);
    winlib::LineWindow* w = Window(host);
    Open(host.link);
    struct Case {
        const char* Fault;
        const char* Meaning;  // of the read
    } cases[] = {
        {"garbage*1", "no Modbus frame: 37 bytes"},
        {"short:10*1", "half a frame: 10 of 37 bytes"},
        {"split:10:60*1", "values of card 1:"},  // whole, in two pieces
        {"vanish", "no reply"},
    };
    for (const Case& c : cases) {
        sim.Line().SetFault(devsim::ParseFault(c.Fault));
        Poll(host.link, 1);
        w->Pull();
        const linemon::LineRow& r = w->Model()->Rows().back();
        SCOPED_TRACE(c.Fault);
        EXPECT_EQ(r.Dir, io6::LineDir::Rx);
        EXPECT_EQ(r.Meaning.rfind(c.Meaning, 0), 0u) << r.Meaning;
        if (std::string(c.Fault).rfind("split", 0) == 0) {
            EXPECT_EQ(r.Pieces, 2);
            EXPECT_NE(r.Meaning.find("in 2 pieces: 10 at +0.0 ms, 27 at +"), std::string::npos) << r.Meaning;
        } else {
            EXPECT_TRUE(r.Error) << r.Meaning;
        }
        if (std::string(c.Fault) == "vanish") {
            EXPECT_NE(r.Meaning.find("the port was lost"), std::string::npos) << r.Meaning;
        }
        // Lets a half frame's rest or a late reply go by before the next case.
        QTest::qWait(150);
        io6::Bytes rest;
        host.link.ReadStr(rest);
    }
    // What follows is tried no more, and says why.
    Poll(host.link, 1);
    w->Pull();
    EXPECT_NE(w->Model()->Rows().back().Meaning.find("the port is lost: nothing was read until it is opened again"),
              std::string::npos)
        << w->Model()->Rows().back().Meaning;
}

TEST_F(LineWindowTest, SavesWhatItHoldsAsTextOrCsvAtomically)
{
    Host host;
    winlib::LineWindow* w = Window(host);
    Open(host.link);
    Poll(host.link, 1);
    Poll(host.link, 3);
    w->Pull();
    ASSERT_EQ(w->Model()->rowCount(), 5);
    // The filters do not limit what is saved.
    w->findChild<QCheckBox*>("LineErrorsOnly")->setChecked(true);

    QTemporaryDir dir;
    const QString txt = dir.filePath("line.txt");
    QFile(txt).open(QIODevice::WriteOnly);  // an earlier file is replaced
    QString why;
    ASSERT_TRUE(w->SaveTo(txt, &why)) << why.toStdString();
    const std::string text = ReadAll(txt);
    EXPECT_EQ(Lines(text), 2 + 5);
    EXPECT_EQ(text.rfind("# cardbuf line, ", 0), 0u);
    for (const linemon::LineRow& r : w->Model()->Rows())
        EXPECT_NE(text.find(linemon::FormatLineRow(r, linemon::LineClock()).substr(23) + "\n"), std::string::npos)
            << r.Meaning;

    const QString csv = dir.filePath("line.CSV");
    ASSERT_TRUE(w->SaveTo(csv, &why)) << why.toStdString();
    const std::string table = ReadAll(csv);
    EXPECT_EQ(table.rfind(linemon::CsvHeader(), 0), 0u);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 6);
    EXPECT_NE(table.find(",RX,ReadStr,255,37,interval,"), std::string::npos);
    // Nothing but the two files is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    EXPECT_FALSE(w->SaveTo(dir.filePath("no/such/dir/line.txt"), &why));
    EXPECT_FALSE(why.isEmpty());
}

io6::LineEntry RxEntry(std::string bytes)
{
    io6::LineEntry e;
    e.Dir = io6::LineDir::Rx;
    e.Op = "ReadBulk";
    e.Requested = 32000;
    e.Result = int(bytes.size());
    e.End = io6::LineEnd::Interval;
    e.StartNs = io6::LineClockNs();
    e.FirstNs = e.StartNs + 1000;
    e.LastNs = e.FirstNs + 1000;
    e.EndNs = e.LastNs + 125000000;
    e.Bytes = std::move(bytes);
    return e;
}

TEST_F(LineWindowTest, ALongDumpIsCutInItsCellButWholeInTheDetailsAndTheFile)
{
    Host host(io6::EventLinkProfile);
    winlib::LineWindow* w = Window(host);
    io6::LineEntry q;
    q.Dir = io6::LineDir::Tx;
    q.Op = "WriteStr";
    q.Bytes = "e";
    q.Requested = q.Result = 1;
    q.End = io6::LineEnd::Complete;
    host.link.Record().Add(q);
    host.link.Record().Add(RxEntry(std::string(32000, '\x12')));
    w->Pull();
    ASSERT_EQ(w->Model()->rowCount(), 2);
    EXPECT_EQ(Cell(w, 1, winlib::LineModel::Hex).size(), 24 * 3 - 1 + QString::fromUtf8(" … (+31976 bytes)").size());
    // The cut record is what is wrong: it leads.
    EXPECT_TRUE(Cell(w, 1, winlib::LineModel::Meaning)
                    .startsWith(QString::fromUtf8("8 bytes of a cut record · event-dump: 2666 records of 12 bytes")))
        << Cell(w, 1, winlib::LineModel::Meaning).toStdString();
    w->findChild<QTableView*>("LineTable")->selectRow(1);
    EXPECT_TRUE(w->findChild<QPlainTextEdit*>("LineDetails")->toPlainText().contains(" 31984  12 12 12"));
    QTemporaryDir dir;
    ASSERT_TRUE(w->SaveTo(dir.filePath("dump.txt")));
    EXPECT_NE(ReadAll(dir.filePath("dump.txt")).find(linemon::HexText(std::string(32000, '\x12'))), std::string::npos);
}

TEST_F(LineWindowTest, TheViewKeepsWithinItsBoundsAndSaysWhatWasDropped)
{
    Host host;
    winlib::LineWindow w(host.link, linemon::LineClock::Now(), nullptr, 100, 1 << 20);
    for (int i = 0; i < 1000; ++i)
        host.link.Record().Add(RxEntry("x"));
    w.Pull();
    EXPECT_EQ(w.Model()->rowCount(), 100);
    EXPECT_EQ(w.Model()->Dropped(), 900u);
    EXPECT_EQ(w.Model()->Rows().back().Seq, 1000u);
    // By bytes too: 32000-byte dumps, the newest kept whatever its size.
    for (int i = 0; i < 40; ++i)
        host.link.Record().Add(RxEntry(std::string(32000, 'y')));
    w.Pull();
    EXPECT_LE(w.Model()->HeldBytes(), size_t(1 << 20));
    EXPECT_GE(w.Model()->rowCount(), 1);
    // The record's own drops are named in the status line.
    for (size_t i = 0; i < io6::LineRecord::DefaultMaxEntries; ++i)
        host.link.Record().Add(RxEntry("z"));
    w.Pull();
    const QString status = w.findChild<QLabel*>("LineStatus")->text();
    EXPECT_TRUE(status.contains("and dropped")) << status.toStdString();
    EXPECT_TRUE(status.contains("the view dropped")) << status.toStdString();
}

TEST_F(LineWindowTest, LineLogAppendsEveryEntryAsItHappens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("line.log");
    winlib::SetCommandLine({path.toStdString()});
    {
        Host host;
        ASSERT_TRUE(host.monitor->Log()->Active());
        Open(host.link);
        EXPECT_EQ(Lines(ReadAll(path)), 2 + 1);  // flushed with the entry, file still open
        Poll(host.link, 1);
        const std::string text = ReadAll(path);
        EXPECT_EQ(Lines(text), 2 + 3);
        EXPECT_NE(text.find("  TX     01 04 40 00 00 10 E4 06  |..@.....|  buffer of card 1:"), std::string::npos) << text;
        EXPECT_NE(text.find("values of card 1:"), std::string::npos);
        // The window says where the log goes.
        winlib::LineWindow* w = Window(host);
        EXPECT_TRUE(w->findChild<QLabel*>("LineStatus")->text().contains("--line-log: appending every entry to " + path));
    }
    {
        Host again;
        Open(again.link);
    }
    const std::string text = ReadAll(path);
    EXPECT_EQ(Lines(text), 2 + 3 + 2 + 1);  // appended, each run with its header
}

TEST_F(LineWindowTest, ALogThatCannotBeWrittenIsSaidAndTheProgramRunsOn)
{
    // A pipe nobody reads would hold the program at its start.
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/nonexistent-dir/line.log"), std::string("/dev/full"), fifo}) {
        winlib::SetCommandLine({path});
        ::testing::internal::CaptureStderr();
        Host host;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("cardbuf: --line-log: cannot write ") + path + ": "), std::string::npos) << err;
        EXPECT_FALSE(host.monitor->Log()->Active());
        Open(host.link);
        EXPECT_EQ(Poll(host.link, 1), 37);
        winlib::LineWindow* w = Window(host);
        EXPECT_TRUE(w->findChild<QLabel*>("LineStatus")->text().contains(
            QString("--line-log: cannot write ") + QString::fromStdString(path)))
            << w->findChild<QLabel*>("LineStatus")->text().toStdString();
        EXPECT_EQ(w->Model()->HeldRows(), 3);
    }
}

TEST_F(LineWindowTest, AReaderOfTheLogThatGoesAwayStopsTheLogNotTheProgram)
{
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    winlib::SetCommandLine({fifo});
    ::testing::internal::CaptureStderr();
    Host host;
    ASSERT_TRUE(host.monitor->Log()->Active());
    Open(host.link);
    char buf[4096];
    EXPECT_GT(::read(reader, buf, sizeof buf), 0);
    ::close(reader);
    EXPECT_EQ(Poll(host.link, 1), 37);  // the program goes on
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(host.monitor->Log()->Active());
    EXPECT_NE(err.find(fifo + ": Broken pipe; going on without the log"), std::string::npos) << err;
}

TEST_F(LineWindowTest, TheFormGoesWithItsLinkWhileTheWindowAndLogAreOpen)
{
    QTemporaryDir dir;
    winlib::SetCommandLine({dir.filePath("line.log").toStdString()});
    auto host = std::make_unique<Host>();
    Window(*host);
    Open(host->link);
    Poll(host->link, 1);
    QTest::qWait(2 * winlib::LineWindow::PullIntervalMs);
    // The link, a member, is gone before the form's children: neither the
    // window nor the log may reach into it then.
    host.reset();
    QTest::qWait(2 * winlib::LineWindow::PullIntervalMs);
    EXPECT_EQ(Lines(ReadAll(dir.filePath("line.log"))), 2 + 3);
}

}  // namespace
