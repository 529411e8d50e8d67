// The Line window as a technician reads it: an error row's fault first,
// bytes cut with their count, TX and RX told apart, the details under a
// splitter, the layout kept between openings, and a paused view's count.
#include "language.h"
#include "line_window.h"
#include "settings.h"
#include "dialogs.h"
#include "form.h"
#include "text.h"

#include "device_maps.h"
#include "modbus_frame.h"
#include "terminal_set.h"

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using winlib::LineModel;

// --- entries as the link records them -------------------------------------------------

int64_t Now()
{
    // Read from the clock once, then moved by 30 ms a call, so the gaps between entries do not
    // depend on how fast the test runs. Entries must be built in the order they are meant to have
    // happened.
    static int64_t t = io6::LineClockNs();
    return t += 30'000'000;  // 30 ms apart: each write a request of its own
}

// A write that went through whole: the first byte leaves at the start, the last 1 ms later, and
// Result equals Requested. Tests that need a failed write change the fields afterwards.
io6::LineEntry Tx(std::string bytes, const char* op = "WriteBuf")
{
    io6::LineEntry e;
    e.Dir = io6::LineDir::Tx;
    e.Op = op;
    e.StartNs = e.FirstNs = Now();
    e.LastNs = e.EndNs = e.StartNs + 1'000'000;
    e.Requested = e.Result = int(bytes.size());
    e.End = io6::LineEnd::Complete;
    e.Bytes = std::move(bytes);
    return e;
}

// A reply whose first byte comes 1 ms after the start, the last at 2 ms, and which ends at 26 ms.
// Now moves 30 ms, so the next entry starts 4 ms after this one ends.
io6::LineEntry Rx(std::string bytes, io6::LineEnd end = io6::LineEnd::Interval)
{
    io6::LineEntry e;
    e.Dir = io6::LineDir::Rx;
    e.Op = "ReadStr";
    e.StartNs = Now();
    // With no bytes there is no first or last time, and both stay 0.
    e.FirstNs = bytes.empty() ? 0 : e.StartNs + 1'000'000;
    e.LastNs = bytes.empty() ? 0 : e.FirstNs + 1'000'000;
    e.EndNs = e.StartNs + 26'000'000;
    e.Requested = 255;
    e.Result = int(bytes.size());
    // An empty read cannot end by the gap after its last byte, so the default Interval becomes
    // Total. Another end given by the caller is kept.
    e.End = bytes.empty() && end == io6::LineEnd::Interval ? io6::LineEnd::Total : end;
    e.Bytes = std::move(bytes);
    return e;
}

// Appends the CRC low byte first, as Modbus RTU sends it. Ask ends in E4 06, which is the value
// 0x06E4.
std::string WithCrc(std::string frame)
{
    const uint16_t crc = io6::ModbusCrc(frame);
    frame.push_back(char(crc & 0xFF));
    frame.push_back(char(crc >> 8));
    return frame;
}

// Card 1's buffer asked of address 1, and the terminal's whole reply.
const std::string Ask = WithCrc(std::string("\x01\x04\x40\x00\x00\x10", 6));
// Address, function 4, a count of 32, the bytes 0 to 31 and two CRC bytes: 37 in all. Taken in
// pairs, high byte first, the registers read 1 (00 01), 515 (02 03) and so on.
std::string Reply(uint8_t address = 1)
{
    std::string r{char(address), 4, 32};
    for (int i = 0; i < 32; ++i)
        r.push_back(char(i));
    return WithCrc(r);
}

// Feeds the entries to one decoder in order, numbered from 1, and gives the row of the last. The
// order matters, since a reply is explained by the request before it. An empty list gives a blank
// row.
linemon::LineRow Last(linemon::LineDecoder& d, const std::vector<io6::LineEntry>& entries)
{
    linemon::LineRow row;
    uint64_t seq = 0;
    for (io6::LineEntry e : entries) {
        e.Seq = ++seq;
        row = d.Decode(e);
    }
    return row;
}

// --- what is wrong comes first ----------------------------------------------------------

TEST(LineFault, AnErrorRowsFaultLeadsItsMeaning)
{
    std::string badCrc = Reply();
    // XOR with a value other than zero always changes the byte, so the CRC is sure to be wrong
    // while the data before it stays good.
    badCrc.back() = char(badCrc.back() ^ 0x55);
    io6::LineEntry lostWrite = Tx(Ask);
    lostWrite.End = io6::LineEnd::Lost;
    // Ask is 8 bytes long, hence "3 of 8 bytes written" in the expected fault.
    lostWrite.Result = 3;
    lostWrite.Text = "Input/output error";
    io6::LineEntry refused;
    // Ok is not set on this entry, unlike the successful open in the test of the silence column,
    // so it has to read as a failed one.
    refused.Dir = io6::LineDir::Open;
    refused.Op = "OpenCom";
    refused.Port = 1;
    refused.Baud = 9600;
    refused.Device = "/dev/ttyUSB0";
    refused.Text = "/dev/ttyUSB0: Permission denied; it belongs to group dialout";
    refused.StartNs = refused.EndNs = Now();
    io6::LineEntry flooded = Rx(Reply());
    flooded.Dropped = 4096;
    io6::LineEntry cut = Rx("");
    // The sub-negotiation began 500 ms before the read ended, which the fault shows as "open for
    // 500.0 ms".
    cut.SubnegotiationNs = cut.EndNs - 500'000'000;

    const struct Case {
        const char* what;
        linemon::Protocol protocol;
        std::vector<io6::LineEntry> entries;
        QString fault;   // "" when the meaning is its fault from the start
        QString rest;    // the start of what follows the fault
    } cases[] = {
        {"a bad CRC, at the end of a long meaning", linemon::Protocol::ModbusMaster(&linemon::CardLineMap()), {Tx(Ask), Rx(badCrc)},
         "CRC bad: came ", "values of card 1: "},
        {"a reply from another address", linemon::Protocol::ModbusMaster(&linemon::CardLineMap()), {Tx(Ask), Rx(Reply(7))},
         "reply from address 7 to a request for 1", "16 registers from 0x4000: "},
        {"bytes past the reply", linemon::Protocol::ModbusMaster(&linemon::CardLineMap()), {Tx(Ask), Rx(Reply() + "\x55\x66")},
         "2 more bytes after the reply belong to no request", "values of card 1: "},
        {"bytes before the reply", linemon::Protocol::ModbusMaster(&linemon::CardLineMap()), {Tx(Ask), Rx("\x33" + Reply())},
         "1 stray bytes before the reply", "values of card 1: "},
        {"a short clock reply", linemon::Protocol::Terminal(), {Tx("u", "WriteStr"), Rx("\x45\x30\x12")},
         "short: 3 of 7 bytes; the rest shows what an earlier reply left", "clock: a short reply"},
        {"a write that lost the port", linemon::Protocol::ModbusMaster(&linemon::CardLineMap()), {lostWrite},
         "the port was lost: 3 of 8 bytes written (Input/output error)", "buffer of card 1: "},
        {"a port that would not open", linemon::Protocol::ModbusMaster(&linemon::CardLineMap()), {refused},
         "open failed: /dev/ttyUSB0: Permission denied; it belongs to group dialout", "open COM1 (/dev/ttyUSB0)"},
        {"a server's bytes beyond the port's buffer", linemon::Protocol::ModbusMaster(&linemon::CardLineMap()),
         {Tx(Ask), flooded}, "the server sent 4096 bytes that no reply holds: dropped", "values of card 1: "},
        {"a reply cut by a sub-negotiation", linemon::Protocol::ModbusMaster(&linemon::CardLineMap()), {Tx(Ask), cut},
         "cut by a Telnet sub-negotiation without end (open for 500.0 ms)", "no reply"},
        {"no reply: the meaning is the fault", linemon::Protocol::ModbusMaster(&linemon::CardLineMap()), {Tx(Ask), Rx("")}, "", "no reply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new decoder for each case, so that no request left from the case before can be matched
        // with this one's reply.
        linemon::LineDecoder decoder(c.protocol);
        const linemon::LineRow row = Last(decoder, c.entries);
        // If the row is not marked as an error, the checks on its fault say nothing, so the case
        // stops here and prints the meaning.
        ASSERT_TRUE(row.Error) << row.Meaning;
        const winlib::LineFault f = winlib::FindFault(row);
        if (!c.fault.isEmpty()) {
            EXPECT_TRUE(f.Fault.startsWith(c.fault)) << f.Fault.toStdString() << "\n" << row.Meaning;
        } else {
            EXPECT_EQ(f.Fault, "");
            // Where the meaning is the fault already, nothing is split off and the text shown is
            // the meaning unchanged.
            EXPECT_EQ(f.Shown(), QString::fromStdString(row.Meaning));
        }
        EXPECT_TRUE(f.Rest.startsWith(c.rest)) << f.Rest.toStdString();
        // Said once: the fault is not left in the rest as well.
        if (!c.fault.isEmpty()) {
            EXPECT_FALSE(f.Rest.contains(c.fault)) << f.Rest.toStdString();
        }
        EXPECT_TRUE(f.Shown().startsWith(f.Fault));
    }
}

TEST(LineFault, ARowThatIsNoErrorKeepsItsMeaning)
{
    linemon::LineDecoder decoder(linemon::Protocol::ModbusMaster(&linemon::CardLineMap()));
    // The same request and reply as in the cases above, with nothing spoiled: the fault must be
    // empty and the meaning whole.
    const linemon::LineRow row = Last(decoder, {Tx(Ask), Rx(Reply())});
    ASSERT_FALSE(row.Error);
    const winlib::LineFault f = winlib::FindFault(row);
    EXPECT_EQ(f.Fault, "");
    EXPECT_EQ(f.Shown(), QString::fromStdString(row.Meaning));
}

// --- the window -------------------------------------------------------------------------

class LineView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test opens on the window's own defaults.
        winlib::ToolSettings()->remove("LineWindow");
        // Installed for the length of each test and removed in TearDown, as the hook belongs to
        // the process and not to the window.
        winlib::DialogHook::Install([](const QString&) { return true; });
    }
    void TearDown() override { winlib::DialogHook::Remove(); }

    // Builds a window on the fixture's link, shows it and waits until it is exposed, because
    // column widths and row positions are settled only once it is laid out. Entries may be
    // recorded before or after; Pull brings them in.
    std::unique_ptr<winlib::LineWindow> Window()
    {
        auto w = std::make_unique<winlib::LineWindow>(link, linemon::LineClock::Now(), nullptr,
                                                      io6::LineRecord::DefaultMaxEntries, io6::LineRecord::DefaultMaxBytes,
                                                      linemon::Protocol::ModbusMaster(&linemon::CardLineMap()));
        w->show();
        // EXPECT, since an ASSERT returns without a value and cannot stand in a function that
        // returns the window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    static QTableView* Table(winlib::LineWindow& w) { return w.findChild<QTableView*>("LineTable"); }
    static QString Status(winlib::LineWindow& w) { return w.findChild<QLabel*>("LineStatus")->text(); }

    // A member of the fixture, so it outlives the windows that tests keep in local variables and
    // that refer to it.
    io6::TComLink link{io6::CardLinkProfile};
};

TEST_F(LineView, ErrorRowsShowTheirFaultFirstAndInBold)
{
    std::string badCrc = Reply();
    badCrc.back() = char(badCrc.back() ^ 0x55);
    link.Record().Add(Tx(Ask));
    link.Record().Add(Rx(badCrc));
    auto w = Window();
    w->Pull();
    // Row 0 is the request and row 1 the reply with the bad CRC.
    const QModelIndex meaning = Table(*w)->model()->index(1, LineModel::Meaning);
    const QString shown = meaning.data().toString();
    EXPECT_TRUE(shown.startsWith("CRC bad: came ")) << shown.toStdString();
    // The role gives the number of characters to draw in bold. It must equal the position of the
    // first " · ", so the bold ends just before the separator.
    EXPECT_EQ(meaning.data(LineModel::FaultLengthRole).toInt(), shown.indexOf(QString::fromUtf8(" · ")));
    // The file and the record keep the decoder's meaning as it was.
    EXPECT_EQ(w->Model()->Rows().back().Meaning.rfind("values of card 1: ", 0), 0u);
    // The details give it a line of its own, first.
    Table(*w)->selectRow(1);
    const QStringList details = w->findChild<QPlainTextEdit*>("LineDetails")->toPlainText().split('\n');
    ASSERT_GE(details.size(), 3);
    EXPECT_TRUE(details[1].startsWith("CRC bad: came ")) << details[1].toStdString();
    EXPECT_TRUE(details[2].startsWith("values of card 1: ")) << details[2].toStdString();
}

TEST_F(LineView, BytesThatDoNotFitEndInAnEllipsisAndTheirCount)
{
    link.Record().Add(Tx(Ask));
    link.Record().Add(Rx(Reply()));
    auto w = Window();
    w->Pull();
    QTableView* t = Table(*w);
    // Measured in the font the cell itself reports; another font would give widths that do not
    // match what is drawn.
    const QFontMetrics fm(t->model()->index(1, LineModel::Hex).data(Qt::FontRole).value<QFont>());
    // Both rows are checked at the columns' default widths: 8 bytes fit, 37 do not. As text the
    // reply starts 01 04 20 00 01 02, where 20 is a space and the rest unprintable, hence "..
    // ....".
    const struct Case {
        const char* what;
        int row, column;
        QString starts;  // what the cell shows first
        bool whole;
    } cases[] = {
        {"a request in hex", 0, LineModel::Hex, "01 04 40 00 00 10 E4 06", true},
        {"a 37-byte reply in hex", 1, LineModel::Hex, "01 04 20 00 01 02", false},
        {"the same as text", 1, LineModel::Text, ".. ....", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QModelIndex i = t->model()->index(c.row, c.column);
        const int width = t->columnWidth(c.column) - 5;  // the cell's own margins
        const QString shown = LineModel::CellBytesShown(i.data().toString(), i.data(LineModel::ByteCountRole).toInt(),
                                                        c.column == LineModel::Hex, fm, width);
        EXPECT_TRUE(shown.startsWith(c.starts)) << shown.toStdString();
        // Holds for whole and cut text alike: the ellipsis and the count are part of the width,
        // not added beyond it.
        EXPECT_LE(fm.horizontalAdvance(shown), width) << shown.toStdString();
        if (c.whole) {
            EXPECT_FALSE(shown.contains(QChar(0x2026))) << shown.toStdString();
        } else {
            EXPECT_TRUE(shown.endsWith(QString::fromUtf8("… 37 bytes"))) << shown.toStdString();
        }
    }
    // However narrow, the count stays.
    EXPECT_EQ(LineModel::CellBytesShown("01 04 20", 37, true, fm, fm.horizontalAdvance("0") * 12),
              QString::fromUtf8("… 37 bytes"));
    // A dump past the cell's bytes is cut all the same.
    EXPECT_TRUE(LineModel::CellBytesShown(QString::fromStdString(linemon::HexText(std::string(32000, 'a'), 24)), 32000,
                                          true, fm, fm.horizontalAdvance("0") * 200)
                    .endsWith(QString::fromUtf8("… 32000 bytes")));
}

TEST_F(LineView, TheSilenceColumnsTipSaysHowLongSinceThePortWasOpened)
{
    // The open puts no byte on the line: the first request's silence is not
    // known, but its time since the open is.
    io6::LineEntry open;
    open.Dir = io6::LineDir::Open;
    open.Op = "OpenCom";
    open.Ok = true;
    open.Port = 1;
    open.Baud = 9600;
    open.Device = "/dev/ttyUSB0";
    open.StartNs = Now();
    // The open takes 2 ms, and the times in the tips count from its end, not from its start.
    open.EndNs = open.StartNs + 2'000'000;
    link.Record().Add(open);
    link.Record().Add(Tx(Ask));       // 30 ms after the open began
    link.Record().Add(Rx(Reply()));   // its first byte 31 ms later still
    auto w = Window();
    w->Pull();
    const auto tip = [&](int row) {
        return Table(*w)->model()->index(row, LineModel::Delta).data(Qt::ToolTipRole).toString();
    };
    EXPECT_EQ(tip(0), "");
    // The request starts 30 ms after the open began and so 28 ms after it ended.
    EXPECT_EQ(tip(1), "the silence before it is not known: no earlier byte on the line in this record\n"
                      "28.0 ms since the port was opened");
    // The reply's first byte comes at 61 ms and the request's last at 31 ms, which makes 30.0 ms
    // of silence. From the end of the open at 2 ms it is 59.0 ms.
    EXPECT_EQ(tip(2), "30.0 ms of silence on the line before it\n59.0 ms since the port was opened");
}

TEST_F(LineView, WhatWasWrittenAndWhatWasReadAreTintedApart)
{
    link.Record().Add(Tx(Ask));
    link.Record().Add(Rx(Reply()));
    auto w = Window();
    w->Pull();
    QTableView* t = Table(*w);
    // A selected row is painted in the highlight colour, which would hide the tint being compared.
    t->clearSelection();
    const QImage shot = t->viewport()->grab().toImage();
    // Right of the short "TX"/"RX": background only.
    const auto colour = [&](int row) {
        const QRect cell = t->visualRect(t->model()->index(row, LineModel::Direction));
        // Two pixels inside the right edge at half height, clear of the grid line and of the
        // letters.
        return shot.pixelColor(cell.right() - 2, cell.center().y());
    };
    const QColor base = t->palette().color(QPalette::Base);
    // Three comparisons are needed: the rows must differ from each other, and each must differ
    // from the plain background too.
    EXPECT_NE(colour(0), colour(1));
    EXPECT_NE(colour(0), base);
    EXPECT_NE(colour(1), base);
}

TEST_F(LineView, TheDetailsHaveASplitterAndRoomForWholeDumpLines)
{
    link.Record().Add(Tx(Ask));
    link.Record().Add(Rx(Reply()));
    auto w = Window();
    w->Pull();
    auto* split = w->findChild<QSplitter*>("LineSplitter");
    ASSERT_NE(split, nullptr);
    auto* details = w->findChild<QPlainTextEdit*>("LineDetails");
    EXPECT_EQ(split->widget(1), details);
    Table(*w)->selectRow(1);
    const QStringList lines = details->toPlainText().split('\n');
    // Picks the dump line at offset 16. The 37 bytes take lines at 0, 16 and 32, and the middle
    // one is full, so it has the full width. value(0) gives an empty string when nothing matched.
    const QString dumpLine = lines.filter(QRegularExpression("^ +16  ")).value(0);
    ASSERT_FALSE(dumpLine.isEmpty()) << details->toPlainText().toStdString();
    const QFontMetrics fm(details->font());
    // The entry, its meaning and its three dump lines in view, each whole.
    EXPECT_GE(details->viewport()->height(), fm.lineSpacing() * int(lines.size()));
    EXPECT_GE(details->viewport()->width(), fm.horizontalAdvance(dumpLine));
}

TEST_F(LineView, ColumnsSplitterAndSizeAreKeptBetweenOpenings)
{
    QSize size;
    QList<int> split;
    {
        // The block ends the first window before the second is made, so the sizes can reach the
        // second only through the settings.
        auto w = Window();
        Table(*w)->setColumnWidth(LineModel::Hex, 333);
        Table(*w)->setColumnWidth(LineModel::Time, 77);
        w->resize(700, 520);
        w->findChild<QSplitter*>("LineSplitter")->setSizes({200, 300});
        // Read back instead of assumed: the splitter fits {200, 300} to the height it has, and the
        // sizes it settled on are the ones to be kept.
        split = w->findChild<QSplitter*>("LineSplitter")->sizes();
        size = w->size();
        w->close();  // as the window's close button does
    }
    auto again = Window();
    EXPECT_EQ(Table(*again)->columnWidth(LineModel::Hex), 333);
    EXPECT_EQ(Table(*again)->columnWidth(LineModel::Time), 77);
    EXPECT_EQ(again->size(), size);
    EXPECT_EQ(again->findChild<QSplitter*>("LineSplitter")->sizes(), split);
    // Kept with the tools' settings, which in tests are never the user's.
    const QString file = winlib::ToolSettings()->fileName();
    // Guards the user's own settings: these tests remove and overwrite the LineWindow group, so
    // the file must lie outside the home folder.
    EXPECT_FALSE(file.startsWith(QDir::homePath())) << file.toStdString();
}

TEST_F(LineView, SettingsThatMakeNoSenseLeaveAUsableWindow)
{
    {
        const auto s = winlib::ToolSettings();
        // The group stays open on this object, so it is kept to the block; later code asks
        // ToolSettings() again and writes the full key.
        s->beginGroup("LineWindow");
        s->setValue("size", QSize(-5, 100000));
        // A negative, a zero, a huge value, one that is no number and one that is plausible: each
        // must be replaced or limited alone, without upsetting the others.
        s->setValue("columns", QVariantList{-100, 0, 99999, "x", 50});
        s->setValue("splitter", QVariantList{0, -3});
    }
    auto w = Window();
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_GE(w->width(), w->minimumSizeHint().width());
    EXPECT_LE(w->height(), screen.height());
    QTableView* t = Table(*w);
    // The last column is left out of the limits, as the loop stops one short of ColumnCount.
    for (int c = 0; c + 1 < LineModel::ColumnCount; ++c) {
        EXPECT_GE(t->columnWidth(c), 24) << c;
        EXPECT_LE(t->columnWidth(c), screen.width()) << c;
    }
    EXPECT_GT(w->findChild<QPlainTextEdit*>("LineDetails")->height(), 0);

    // Larger than the screen: no larger than the screen.
    w.reset();
    // Written after the first window is gone, so nothing that window might store can replace this
    // size.
    winlib::ToolSettings()->setValue("LineWindow/size", QSize(100000, 100000));
    w = Window();
    EXPECT_LE(w->width(), screen.width());
    EXPECT_LE(w->height(), screen.height());
}

TEST_F(LineView, APausedViewCountsOnlyWhatItCanStillShow)
{
    auto w = Window();
    // Paused before the first entry comes, so the whole count in the status belongs to the pause.
    w->SetPaused(true);
    // More than the record holds: the oldest of them are gone by Resume.
    const size_t held = io6::LineRecord::DefaultMaxEntries;
    // The record keeps its newest DefaultMaxEntries, so the first 1500 of these fall out. The
    // status must give the two numbers apart: held entries still to be shown, and 1500 lost.
    for (size_t i = 0; i < held + 1500; ++i)
        link.Record().Add(Rx("x"));
    // Pull is not called here: the window's own timer has to update the status, and two intervals
    // leave room for one full turn of it.
    QTest::qWait(2 * winlib::LineWindow::PullIntervalMs);
    const QString status = Status(*w);
    EXPECT_TRUE(status.contains(QString("paused, %1 new entries not shown yet").arg(held))) << status.toStdString();
    EXPECT_TRUE(status.contains("1500 more came and were dropped")) << status.toStdString();
    // Resumed, exactly that many come.
    w->SetPaused(false);
    // The rows may come over several turns of the timer, hence a wait with a limit of 20 s and not
    // one fixed pause.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->Model()->HeldRows() >= int(held); }, 20000));
    // Two intervals more, to see that the count stays at held and does not go on growing.
    QTest::qWait(2 * winlib::LineWindow::PullIntervalMs);
    EXPECT_EQ(w->Model()->HeldRows(), int(held));
    EXPECT_EQ(w->Model()->Rows().back().Seq, link.Record().LastSeq());
}

// --- holding still ------------------------------------------------------------------------

class LineHold : public LineView {
public:
    // A ring of 100 rows, so that a few batches drop rows at the top.
    static constexpr size_t Ring = 100;
    // Public, because one test calls it again for each of its cases to get a fresh window. The
    // fixture's link is not renewed by that.
    void SetUp() override
    {
        LineView::SetUp();
        // The new window is built before the assignment destroys the old one, so for a moment both
        // are attached to the same link.
        w = std::make_unique<winlib::LineWindow>(link, linemon::LineClock::Now(), nullptr, Ring,
                                                 io6::LineRecord::DefaultMaxBytes,
                                                 linemon::Protocol::ModbusMaster(&linemon::CardLineMap()));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        Add(80);
    }
    void Add(int n)
    {
        // Requests and replies take turns, a request first. The tests pass even numbers, so each
        // batch ends with an answered request.
        for (int i = 0; i < n; ++i)
            link.Record().Add(i % 2 ? Rx(Reply()) : Tx(Ask));
        w->Pull();
        // Lets the table lay out the new rows and move its scroll bar before a test asks for
        // positions.
        QCoreApplication::processEvents();
    }
    QTableView* T() { return Table(*w); }
    void SetFollowing(bool on) { w->SetFollowing(on); }
    // Row numbers shift when the oldest entries are dropped, while Seq stays with its entry. The
    // tests therefore compare Seq to tell whether the same entry is still there.
    uint64_t SeqAt(int row) { return w->Model()->ShownRow(row).Seq; }
    // Needs at least one row on screen: rowAt gives -1 where there is none.
    uint64_t TopSeq() { return SeqAt(T()->rowAt(0)); }
    bool NewestInView()
    {
        // The whole newest row has to be inside the viewport; one cut at the bottom edge does not
        // count. An empty table gives an invalid rectangle and so false.
        const QRect r = T()->visualRect(T()->model()->index(T()->model()->rowCount() - 1, 0));
        return r.isValid() && r.top() >= 0 && r.bottom() <= T()->viewport()->height();
    }
    std::unique_ptr<winlib::LineWindow> w;
};

TEST_F(LineHold, APickedRowOrAViewScrolledUpStaysPutAsEntriesComeAndTheOldestGo)
{
    struct Case {
        const char* how;
        std::function<void(LineHold&)> hold;
    };
    const Case cases[] = {
        {"a row clicked",
         [](LineHold& t) {
             // Fifth from the end, a row that is in view while the window follows the newest.
             const QRect r = t.T()->visualRect(t.T()->model()->index(t.T()->model()->rowCount() - 5, 0));
             QTest::mouseClick(t.T()->viewport(), Qt::LeftButton, {}, r.center());
         }},
        {"a row clicked, then the next one picked by the keys",
         [](LineHold& t) {
             const QRect r = t.T()->visualRect(t.T()->model()->index(t.T()->model()->rowCount() - 9, 0));
             QTest::mouseClick(t.T()->viewport(), Qt::LeftButton, {}, r.center());
             // The click has already stopped the following. It is turned on again so that the key
             // press alone has to stop it.
             t.SetFollowing(true);
             QTest::keyClick(t.T(), Qt::Key_Down);
         }},
        {"scrolled up by the mouse wheel",
         [](LineHold& t) {
             const QPoint at = t.T()->viewport()->rect().center();
             // 120 is one notch of an ordinary mouse wheel, and a positive value scrolls up. The
             // event goes to the viewport, where a real one would arrive.
             QWheelEvent wheel(at, t.T()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(t.T()->viewport(), &wheel);
         }},
        {"scrolled up a page",
         [](LineHold& t) { t.T()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Gives every case a new window that follows the newest, as the case before has left its
        // own scrolled or with a row picked.
        SetUp();
        ASSERT_TRUE(w->Following());
        ASSERT_TRUE(NewestInView());
        c.hold(*this);
        EXPECT_FALSE(w->Following());
        EXPECT_FALSE(w->findChild<QPushButton*>("LineFollow")->isChecked());
        // Scrolling need not pick a row. Where no index is valid, the checks on the picked entry
        // are passed over and the top entry alone is compared.
        const QModelIndex picked = T()->currentIndex();
        const uint64_t pickedSeq = picked.isValid() ? SeqAt(picked.row()) : 0;
        const int pickedY = picked.isValid() ? T()->visualRect(picked).top() : 0;
        const uint64_t top = TopSeq();
        // Twenty rows more, then ten and ten more that each drop as many of
        // the oldest: the same entries stay on the same lines.
        for (int n : {20, 10, 10}) {
            Add(n);
            EXPECT_EQ(TopSeq(), top) << n;
            if (picked.isValid()) {
                ASSERT_TRUE(T()->currentIndex().isValid());
                EXPECT_EQ(SeqAt(T()->currentIndex().row()), pickedSeq);
                // The same entry could still have moved on screen, so its height in the viewport
                // is compared as well.
                EXPECT_EQ(T()->visualRect(T()->currentIndex()).top(), pickedY);
            }
        }
        // Proves that old rows really went during the batches; without that the still view would
        // show less than the test claims.
        EXPECT_GT(w->Model()->Dropped(), 0u);
        EXPECT_FALSE(NewestInView());
        // End goes to the newest, and the view follows it again.
        T()->setFocus();
        // The key reaches the table because it was given the focus just before. It must both
        // scroll to the end and turn following on, which the next batch then confirms.
        QTest::keyClick(T(), Qt::Key_End);
        EXPECT_TRUE(w->Following());
        Add(10);
        EXPECT_TRUE(NewestInView());
    }
}

TEST_F(LineHold, AHeldViewAtTheTopOfTheRingShowsTheOldestLeft)
{
    T()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_FALSE(w->Following());
    Add(40);  // 20 of the rows on screen dropped: the view shows what is left from the oldest
    // 80 rows and 40 more make 120, and the ring keeps 100. The entries that stood on top no
    // longer exist, so the view rests on row 0 instead of keeping its place.
    EXPECT_EQ(T()->rowAt(0), 0);
    EXPECT_EQ(TopSeq(), w->Model()->Rows().front().Seq);
}

TEST_F(LineHold, FollowNewestBringsTheViewBackAndScrollingToTheEndFollowsToo)
{
    // A click near the top left corner of the viewport picks the first row in view, which is
    // enough to stop the following.
    QTest::mouseClick(T()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    ASSERT_FALSE(w->Following());
    QTest::mouseClick(w->findChild<QPushButton*>("LineFollow"), Qt::LeftButton);
    EXPECT_TRUE(w->Following());
    EXPECT_TRUE(NewestInView());
    Add(10);
    EXPECT_TRUE(NewestInView());
    // Scrolled up and back down with no row picked: following again.
    T()->clearSelection();
    // A page up and then a move to the very end, both through the scroll bar: reaching the end
    // turns following on without the button.
    T()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_FALSE(w->Following());
    T()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_TRUE(w->Following());
}

// --- the first size --------------------------------------------------------------------------

int RowsShown(QTableView* t)
{
    // Whole rows only, as the division drops the remainder: 419 pixels with rows of 20 give 20. It
    // relies on all rows having the default height.
    return t->viewport()->height() / t->verticalHeader()->defaultSectionSize();
}

TEST_F(LineView, TheFirstSizeShowsTwentyRowsAndRoomForAPolledReplysMeaning)
{
    auto w = Window();
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_GE(RowsShown(Table(*w)), winlib::LineWindow::RowsAtLeast);
    EXPECT_LE(w->frameGeometry().height(), screen.height());
    EXPECT_LE(w->width(), screen.width());

    // On a wider screen: the whole meaning of cardbuf's poll and its reply.
    linemon::LineDecoder d(linemon::Protocol::ModbusMaster(&linemon::CardLineMap()));
    // The meaning is made by a decoder of the same protocol as the window's, so its length is that
    // of the text the column would have to show.
    const linemon::LineRow row = Last(d, {Tx(Ask), Rx(Reply())});
    // FirstSize takes the screen as a rectangle, so screens larger or smaller than the one the
    // test runs on can be tried.
    for (const QRect wide : {QRect(0, 0, 1920, 1040), QRect(0, 0, 2560, 1400)}) {
        w->resize(w->FirstSize(wide));
        // The Meaning column gets its width when the resize is handled, so the events must run
        // before it is measured.
        QCoreApplication::processEvents();
        EXPECT_GE(Table(*w)->columnWidth(LineModel::Meaning),
                  Table(*w)->fontMetrics().horizontalAdvance(winlib::Q(row.Meaning)))
            << row.Meaning;
        EXPECT_LE(w->width(), wide.width());
    }
    // A screen too small for twenty rows: no larger than it, the details the
    // first to give up lines.
    const QRect small(0, 0, 640, 360);
    const QSize s = w->FirstSize(small);
    // Here the limit of the screen wins over the number of rows: 640 by 360 may not be exceeded in
    // either direction.
    EXPECT_LE(s.width(), small.width());
    EXPECT_LE(s.height(), small.height());
    EXPECT_LE(w->LeastOpenSize(small).height(), small.height());
}

TEST_F(LineView, OpenedBesideAProgramThatLeavesLittleRoomItStillShowsTwentyRows)
{
    // A program's form that owns its monitor, since the window's place beside the program is
    // decided when it is opened through the monitor.
    class Owner : public winlib::TForm {
    public:
        Owner() : TForm("Owner"), link(io6::CardLinkProfile) { monitor = winlib::AttachLineMonitor(*this, link); }
        io6::TComLink link;
        winlib::LineMonitor* monitor;

    protected:
        void FormActivate() override {}
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The program across the screen's top half: below it, room for a few rows only.
    Owner form;
    // On a screen of 1920 by 1040 this is 1880 by 520 in the top left corner, so 40 pixels stay
    // free at the right and half the height below.
    form.setGeometry(screen.left(), screen.top(), screen.width() - 40, screen.height() / 2);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.monitor->Open();
    winlib::LineWindow* line = form.monitor->Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(line));
    QCoreApplication::processEvents();
    EXPECT_GE(RowsShown(Table(*line)), winlib::LineWindow::RowsAtLeast);
    // The outer frame is compared, so the title bar and borders have to be on the screen as well.
    EXPECT_TRUE(screen.contains(line->frameGeometry()));
}

TEST_F(LineView, WhereNoSideHasRoomItCoversAsLittleOfTheProgramAsItCan)
{
    class Owner : public winlib::TForm {
    public:
        Owner() : TForm("Owner"), link(io6::CardLinkProfile) { monitor = winlib::AttachLineMonitor(*this, link); }
        io6::TComLink link;
        winlib::LineMonitor* monitor;

    protected:
        void FormActivate() override {}
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Room at the right too narrow for the window, below too short for twenty rows.
    Owner form;
    // On 1920 by 1040 the form takes 1680 by 650 and leaves 240 at the right and 390 below. The
    // multiplication comes first, as 7 / 8 in integers would be 0.
    form.setGeometry(screen.left(), screen.top(), screen.width() * 7 / 8, screen.height() * 5 / 8);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.monitor->Open();
    winlib::LineWindow* line = form.monitor->Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(line));
    QCoreApplication::processEvents();
    EXPECT_GE(RowsShown(Table(*line)), winlib::LineWindow::RowsAtLeast);
    EXPECT_TRUE(screen.contains(line->frameGeometry()));
    // Over the program, as narrow as it can be: it covers the least of it.
    EXPECT_TRUE(line->frameGeometry().intersects(form.frameGeometry()));
    // With the twenty rows kept, width is the one thing left to give up, so the window must be at
    // its minimum.
    EXPECT_EQ(line->width(), line->minimumSizeHint().width());
}

// --- in the user's language ---------------------------------------------------------------

// Russian for the test's life, English again after it.
class InRussian {
public:
    // A constructor cannot use ASSERT to stop a test, so the result is kept in ok and each test
    // asserts it before it goes on.
    InRussian() { ok = winlib::UseLanguage(winlib::Language::Russian); }
    // Runs also when an ASSERT leaves the test early; otherwise the tests after it would meet
    // Russian texts.
    ~InRussian() { winlib::UseLanguage(winlib::Language::English); }
    bool ok = false;
};

// The meaning and error fields of a golden CSV file (RFC 4180).
std::vector<std::pair<QString, bool>> GoldenMeanings(const std::string& name)
{
    std::string path = __FILE__;
    // Goes from this source file to its neighbour folder: /src/winlib/tests/line_view_test.cpp and
    // cardbuf.csv give /src/linemon/tests/golden/cardbuf.csv.
    path = path.substr(0, path.rfind("winlib/")) + "linemon/tests/golden/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    const std::string csv = text.str();
    std::vector<std::pair<QString, bool>> out;
    // Starts with one empty field, so that back() is valid from the first character on.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and the second is skipped by ++i: "a
            // ""b"", c" becomes a "b", c as one field. Commas and line ends inside quotes are
            // plain text.
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"')
                fields.back() += csv[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            // A row counts when it has 15 fields and is not the heading, which starts with "seq".
            // Field 13 is the meaning and field 14 the error flag. Rows are closed by "\n", so a
            // last line without one is not taken.
            if (fields.size() == 15 && fields[0] != "seq")
                out.emplace_back(QString::fromStdString(fields[13]), fields[14] == "1");
            fields.assign(1, {});
        } else if (c != '\r') {
            // A carriage return outside quotes never gets here, so files with either kind of line
            // end read the same.
            fields.back() += c;
        }
    }
    return out;
}

// Latin words a Russian meaning keeps: the protocol's and devices' names, the
// event reader's own clock text, the table's column names, and what the
// system said.
bool KeptWord(const QString& w)
{
    // Words are compared whole and with their case. "ttyUSB" stands without a number because the
    // pattern that finds the words takes letters only.
    static const QStringList kept = {"Modbus", "Orvel", "Time", "Read", "ttyUSB", "Permission", "denied", "such",
                                     "file",   "directory", "Input", "output", "error", "Unit", "Diap"};
    return kept.contains(w);
}

TEST(LineMeaning, EveryMeaningOfTheRecordedSessionsIsSaidInRussian)
{
    InRussian ru;
    ASSERT_TRUE(ru.ok);
    // Runs of four letters or more, so short names such as CRC and COM pass without being listed.
    static const QRegularExpression latin("[A-Za-z]{4,}");
    int meanings = 0;
    for (const char* file : {"velmar_event.csv", "velmar_set.csv", "cardbuf.csv", "pkl_set.csv", "pkl_set_silent_search.csv"}) {
        SCOPED_TRACE(file);
        for (const auto& [english, error] : GoldenMeanings(file)) {
            ++meanings;
            // Only the meaning and the error flag are filled in, as the golden file is the source
            // here and no decoder runs.
            linemon::LineRow row;
            row.Meaning = english.toStdString();
            row.Error = error;
            // As the table and the details show it: the fault taken out first.
            const winlib::LineFault fault = winlib::FindFault(row);
            for (const QString& part : {fault.Fault, fault.Rest}) {
                if (part.isEmpty())
                    continue;
                // Collects the pieces for which no Russian was found, so a failure names the
                // missing text and not just the whole sentence.
                QStringList unsaid;
                const QString said = winlib::MeaningInLanguage(part, &unsaid);
                EXPECT_TRUE(unsaid.isEmpty()) << part.toStdString() << "\n  not found: " << unsaid.join(" | ").toStdString();
                for (auto it = latin.globalMatch(said); it.hasNext();) {
                    const QString word = it.next().captured();
                    EXPECT_TRUE(KeptWord(word)) << word.toStdString() << " in " << said.toStdString();
                }
                // The numbers and bytes are the decoder's, each in its place.
                static const QRegularExpression number("-?\\d+(?:\\.\\d+)?");
                QStringList from, to;
                for (auto it = number.globalMatch(part); it.hasNext();)
                    from << it.next().captured();
                for (auto it = number.globalMatch(said); it.hasNext();)
                    to << it.next().captured();
                // Russian may put the numbers in another order, so both lists are sorted before
                // they are compared. "read 16 input registers from 0x4000 at address 1" gives 16,
                // 0, 4000 and 1, and its translation has to give the same.
                std::sort(from.begin(), from.end());
                std::sort(to.begin(), to.end());
                EXPECT_EQ(from, to) << part.toStdString() << "\n  " << said.toStdString();
            }
        }
    }
    // Keeps the test from passing on files that were missing or hardly read, since the loops above
    // would then check next to nothing.
    EXPECT_GT(meanings, 300);
}

TEST(LineMeaning, EveryNameOfTheProgramsTablesHasItsRussian)
{
    InRussian ru;
    ASSERT_TRUE(ru.ok);
    // Two tables seen through the same span type, so one loop checks them both.
    for (const auto& table : {std::span<const io6::LetterCommand>(io6::TerminalCommands),
                              std::span<const io6::LetterCommand>(protocols::terminal_set::Commands)})
        for (const io6::LetterCommand& c : table)
            for (const char* name : {c.What, c.DataName, c.DataPart, c.ReplyName}) {
                // Not every command has all four names; a null or empty one has nothing to
                // translate.
                if (!name || !*name)
                    continue;
                // translate gives the source text back when it finds no translation, so a result
                // equal to the name means that the entry is missing.
                const QString said = QCoreApplication::translate("LineMeaning", name);
                EXPECT_NE(said, QString::fromUtf8(name)) << c.Letter << ": " << name;
            }
    // Runs through all 256 values of a byte, so codes without a meaning of their own are covered
    // along with the known ones.
    for (int v = 0; v < 256; ++v)
        for (const std::string& value : {protocols::terminal_set::RateCodeMeaning(v), protocols::terminal_set::ModeMeaning(v)}) {
            QStringList unsaid;
            winlib::MeaningInLanguage(winlib::Q(value), &unsaid);
            // These two are names that stay the same in Russian and so have no entry to be found.
            if (value != "Orvel" && value != "TsM") {
                EXPECT_TRUE(unsaid.isEmpty()) << value;
            }
        }
}

TEST(LineMeaning, InEnglishAMeaningIsTheDecodersAsItIs)
{
    for (const auto& [english, error] : GoldenMeanings("velmar_set.csv"))
        EXPECT_EQ(winlib::MeaningInLanguage(english), english);
}

TEST_F(LineView, InRussianTheTableAndDetailsSayTheMeaningInRussianAndTheFilesStayEnglish)
{
    // Made before the window, so the window builds its texts in Russian, and destroyed after it.
    InRussian ru;
    ASSERT_TRUE(ru.ok);
    std::string badCrc = Reply();
    badCrc.back() = char(badCrc.back() ^ 0x55);
    link.Record().Add(Tx(Ask));
    link.Record().Add(Rx(badCrc));
    auto w = Window();
    w->Pull();
    const QModelIndex ask = Table(*w)->model()->index(0, LineModel::Meaning);
    EXPECT_EQ(ask.data().toString(),
              QString::fromUtf8("буфер платы 1: чтение входных регистров: 16 с 0x4000, адрес 1 · CRC верна"));
    // The fault first and bold, as long as it is in Russian.
    const QModelIndex reply = Table(*w)->model()->index(1, LineModel::Meaning);
    const QString shown = reply.data().toString();
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("CRC неверна: пришло "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(" · значения платы 1: 1 515 "))) << shown.toStdString();
    // The length is counted in the Russian text. The English fault has another length and would
    // end the bold in the wrong place.
    EXPECT_EQ(reply.data(LineModel::FaultLengthRole).toInt(), shown.indexOf(QString::fromUtf8(" · ")));
    EXPECT_TRUE(reply.data(Qt::ToolTipRole).toString().contains(QString::fromUtf8("\nконец: ")));
    Table(*w)->selectRow(1);
    const QString details = w->findChild<QPlainTextEdit*>("LineDetails")->toPlainText();
    EXPECT_TRUE(details.contains(QString::fromUtf8("\nCRC неверна: пришло "))) << details.toStdString();
    // Saved, the meaning is the decoder's English.
    const QString path = QDir::temp().filePath(QString("line-ru-%1.txt").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(w->SaveTo(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    // Removed as soon as it is read, before the checks, so a failed check leaves no file behind.
    saved.remove();
    EXPECT_TRUE(text.contains("buffer of card 1: read 16 input registers from 0x4000 at address 1 · CRC good"));
    EXPECT_TRUE(text.contains("values of card 1: 1 515 "));
    // The Russian word from the table must not be in the file, which shows that the save did not
    // take its text from what is on screen.
    EXPECT_FALSE(text.contains(QString::fromUtf8("платы")));
}

}  // namespace
