// cardbuf's trend window on the offscreen platform, against the simulated
// terminal: opened by Ctrl+T, fed by the polling, recording to a file, and
// the form's own window left as it was. About 650 lines: one fixture and
// its simulated terminal serve every case, and the cases read in the order
// a technician meets them.
#include "cards_sim.h"
#include "fast_link.h"
#include "trend_window.h"
#include "velmar_main_420.h"
#include "dialogs.h"
#include "string_grid.h"
#include "timer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using cardbuf::TForm1;
using cardbuf::TrendWindow;

namespace {

using devsim::CardTerminal;

// A widget's picture in its own (logical) pixels, whatever the screen's
// scale: each pixel one the widget drew, not a blend.
inline QImage Picture(QWidget* w)
{
    // With a screen scale of 2 the grab of a 100-pixel-wide widget is 200 pixels wide; scaling it
    // back lets positions taken from the widget's own rectangles index the image directly. The
    // fast transformation picks existing pixels instead of averaging, which the exact colour
    // comparisons further down depend on.
    return w->grab().toImage().scaled(w->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Drives the real form through its buttons and its timer handler, with the simulated terminal at
// the other end of the line. Cases tick by calling Timer1Timer themselves, then compare what the
// trend holds, draws or records with the form's grid and labels.
class TrendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the form is made, so the path is there whenever the form looks for it. The
        // last argument overwrites the value of an earlier case, whose simulator no longer exists.
        setenv("IO6_COM1", sim.Path().c_str(), 1);
        // Answers dialogs in code, so that none can hold up a case waiting for a person. Several
        // cases also read the hook's Errors() to show that nothing was reported.
        winlib::DialogHook::Install([](const QString&) { return true; });
        terminal().SetFrozen(true);
        // Cards 1 to 8 each get their own known words. Later checks compare grid cells and
        // recorded fields with Words(n), so the contents must not move between ticks.
        for (int n = 1; n <= 8; ++n)
            terminal().SetBuffer(n, Words(n));
        form = std::make_unique<TForm1>(FastCardProfile());
        form->show();
        form->ActivateNow();
        // The process id keeps test processes that run at the same time out of each other's file.
        csv = std::filesystem::temp_directory_path() / ("cardbuf_trend_" + std::to_string(getpid()) + ".csv");
        std::filesystem::remove(csv);
    }
    void TearDown() override
    {
        // The form goes first, and the trend window with it as its child, so nothing is still
        // recording when the file is removed or raising dialogs when the hook is taken away.
        form.reset();
        winlib::DialogHook::Remove();
        std::filesystem::remove(csv);
    }

    CardTerminal& terminal() { return sim.As<CardTerminal>(); }
    // Reports a missing control by its name and still returns the null pointer. It uses EXPECT
    // because gtest's ASSERT macros return without a value and so compile only in void functions.
    template <class T>
    T* Find(const char* name)
    {
        T* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Label3 is the evidence that the port opened; on failure the link's last error is printed
    // with it. A failed ASSERT leaves this helper only, not the case that called it.
    void Open()
    {
        Find<QPushButton>("Button4")->click();
        ASSERT_EQ(Find<QLabel>("Label3")->text(), "Com: 1") << form->Link.LastError();
    }
    // Null until the trend window has been made. It looks the window up as a plain QWidget by
    // object name and lets dynamic_cast confirm the type.
    TrendWindow* Trend() { return dynamic_cast<TrendWindow*>(form->findChild<QWidget*>("Trend")); }
    // Opens the trend as a user would, by the keyboard, instead of calling the form. It serves
    // equally when the window already exists, where it returns that same one.
    TrendWindow* OpenTrend()
    {
        // A shortcut is matched only in the active window, so the form has to be on screen, active
        // and holding the focus before the key is sent.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        Find<QLineEdit>("Edit2")->setFocus();
        QTest::keyClick(Find<QLineEdit>("Edit2"), Qt::Key_T, Qt::ControlModifier);
        TrendWindow* t = Trend();
        EXPECT_NE(t, nullptr);
        return t;
    }
    void SetCard(const char* n) { Find<QLineEdit>("Edit2")->setText(n); }
    // Takes cells 1 to 16 of row r, leaving out column 0, so the list lines up with the sixteen
    // words of one card.
    QStringList GridRow(int r)
    {
        QStringList cells;
        for (int c = 1; c <= 16; ++c)
            cells << Find<winlib::TStringGrid>("Dt")->Cell(c, r);
        return cells;
    }
    // Every control of the form with its place and text.
    QStringList Controls()
    {
        QStringList all;
        for (QWidget* w : form->findChildren<QWidget*>()) {
            // findChildren goes down through the trend window too, since that is a child of the
            // form. Without the window test its controls would make the lists from before and
            // after opening differ.
            if (w->window() != form.get() || w->objectName().isEmpty())
                continue;
            QString text;
            if (auto* l = qobject_cast<QLabel*>(w))
                text = l->text();
            else if (auto* e = qobject_cast<QLineEdit*>(w))
                text = e->text();
            else if (auto* b = qobject_cast<QPushButton*>(w))
                text = b->text();
            else if (auto* c = qobject_cast<QComboBox*>(w))
                text = c->currentText();
            const QRect g = w->geometry();
            all << QString("%1 %2,%3 %4x%5 visible=%6 '%7'")
                       .arg(w->objectName())
                       .arg(g.x())
                       .arg(g.y())
                       .arg(g.width())
                       .arg(g.height())
                       .arg(w->isVisible())
                       .arg(text);
        }
        // Sorted because Qt's order of children can change, for instance when a widget is raised,
        // and the comparison is about places and texts only.
        all.sort();
        return all;
    }
    // Binary mode leaves any '\r' at the end of a line for the caller to deal with. A newline at
    // the end of the file gives no extra empty line, so the size of the result is the number of
    // lines written.
    static std::vector<std::string> Lines(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static std::vector<std::string> Fields(const std::string& line)
    {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, ',');)
            f.push_back(x);
        // getline gives nothing after a final comma: "a,b," yields only a and b. The empty last
        // field is added here so that field counts hold for lines whose last value is blank.
        if (!line.empty() && line.back() == ',')
            f.push_back("");
        return f;
    }
    // Column c's drawn points, all its lines together.
    static std::vector<QPointF> Drawn(TrendWindow* t, int c)
    {
        // Points come line by line in the order of ColumnSeries, so the index runs on across a
        // gap; the gap case relies on this when it takes p[2] as the first point of the second
        // line.
        std::vector<QPointF> all;
        for (QLineSeries* s : t->ColumnSeries(c))
            for (const QPointF& p : s->points())
                all.push_back(p);
        return all;
    }
    static int LinesDrawn(TrendWindow* t, int c)
    {
        // A column has a series even before any tick, so only those that hold points are counted
        // as lines.
        int n = 0;
        for (QLineSeries* s : t->ColumnSeries(c))
            n += s->count() > 0;
        return n;
    }

    // Declared before the form and therefore destroyed after it: the form never outlives the
    // terminal it talks to.
    devsim::Simulator sim{std::make_unique<CardTerminal>(1)};
    std::unique_ptr<TForm1> form;
    std::filesystem::path csv;
};

TEST_F(TrendTest, CtrlTOpensOneTrendWindowBesideTheForm)
{
    EXPECT_EQ(Trend(), nullptr);
    TrendWindow* t = OpenTrend();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isVisible());
    EXPECT_TRUE(t->isWindow());
    EXPECT_FALSE(t->isModal());
    EXPECT_EQ(t->parent(), form.get());
    EXPECT_EQ(t->windowTitle(), "cardbuf: trend");
    // Closing hides the window and keeps the object, so t stays usable and the menu item below
    // must bring back the same pointer.
    t->close();
    EXPECT_FALSE(t->isVisible());
    // The background menu's item opens the same window again.
    QAction* item = nullptr;
    for (QAction* a : form->actions())
        if (a->text() == "Trend…")
            item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+T"));
    item->trigger();
    EXPECT_EQ(Trend(), t);
    EXPECT_TRUE(t->isVisible());
    int trends = 0;
    for (QObject* o : form->children())
        trends += dynamic_cast<TrendWindow*>(o) != nullptr;
    EXPECT_EQ(trends, 1);
    // Its controls.
    EXPECT_EQ(t->findChild<QComboBox*>("Span")->count(), 4);
    EXPECT_EQ(t->findChild<QComboBox*>("Span")->itemText(3), "60 min");
    EXPECT_EQ(t->findChild<QPushButton*>("Record")->text(), "Record…");
    EXPECT_EQ(t->RecordStatus(), "Not recording");
    // The first look: the shortest span, and the legend beside the plot.
    EXPECT_EQ(t->Span(), 1);
    EXPECT_EQ(t->findChild<QComboBox*>("Span")->currentText(), "1 min");
    EXPECT_TRUE(t->Legend()->isVisible());
    EXPECT_FALSE(t->Chart()->legend()->isVisible());
}

// Guards the form against side effects of the trend: its layout, the figures it shows, the bytes
// it sends and its timer interval.
TEST_F(TrendTest, TheFormStaysAsItWasWithTheTrendOpen)
{
    Open();
    const QStringList before = Controls();
    TrendWindow* t = OpenTrend();
    ASSERT_NE(t, nullptr);
    t->Redraw();
    // Lets pending layout and paint events run, so that a late change to the form would be in the
    // second snapshot.
    QTest::qWait(20);
    EXPECT_EQ(Controls(), before);

    // The ticks show in the form what they show without a trend.
    Find<QPushButton>("Button2")->click();
    // The handler is called directly, which gives exactly two polls without waiting out the 1000
    // ms interval checked below.
    form->Timer1Timer();
    form->Timer1Timer();
    EXPECT_EQ(Find<QLabel>("Label2")->text(), "37");
    EXPECT_EQ(Find<QLabel>("Label6")->text(), "2");
    QStringList texts;
    for (uint16_t w : Words(1))
        texts << QString::fromStdString(cardbuf::BufferCellText(w));
    EXPECT_EQ(GridRow(1), texts);
    // Two ticks with a request of 8 bytes each make 16; a single byte more would mean the trend
    // had used the line itself.
    EXPECT_EQ(sim.Line().ReceivedBytes().size(), 16u);  // the trend sends nothing
    EXPECT_EQ(Find<winlib::TTimer>("Timer1")->interval(), 1000);
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
}

// Redraw is not called here: the ticks alone must cause the drawing once the event loop runs.
TEST_F(TrendTest, PollingDrawsTheValuesTheGridShows)
{
    Open();
    TrendWindow* t = OpenTrend();
    Find<QPushButton>("Button2")->click();
    for (int i = 0; i < 3; ++i)
        form->Timer1Timer();
    QTest::qWait(20);  // drawn once the ticks' events have run
    EXPECT_EQ(t->Model().Rows().size(), 3u);
    const auto& rows = t->Model().Rows();
    for (int c = 1; c <= 16; ++c) {
        // Three ticks a few milliseconds apart share one slice of the time
        // axis: the first and the last of them are drawn.
        const std::vector<QPointF> p = Drawn(t, c);
        ASSERT_EQ(p.size(), 2u) << "column " << c;
        EXPECT_EQ(p.front().x(), rows.front().T);
        EXPECT_EQ(p.back().x(), rows.back().T);
        const QString cell = Find<winlib::TStringGrid>("Dt")->Cell(c, 1);
        // Both drawn points must equal the cell as it stands now, because every tick read the same
        // unchanged words.
        for (const QPointF& q : p)
            EXPECT_EQ(q.y(), cell.trimmed().toDouble()) << "column " << c << " cell '" << cell.toStdString() << "'";
    }
    EXPECT_TRUE(t->Chart()->title().startsWith("Card 1, 37 bytes"));
}

TEST_F(TrendTest, SilentCardCardChangeAndStopAreGaps)
{
    Open();
    terminal().SetSilentCard(2);
    TrendWindow* t = OpenTrend();
    Find<QPushButton>("Button2")->click();
    form->Timer1Timer();
    form->Timer1Timer();  // card 1, twice
    SetCard("2");
    form->Timer1Timer();  // silent: the grid's row 2 shows card 1's old values
    EXPECT_EQ(Find<QLabel>("Label2")->text(), "0");
    SetCard("3");
    form->Timer1Timer();
    form->Timer1Timer();  // card 3, twice
    // Stop and start without a change of card must still break the line, which is why card 3 is
    // polled once more afterwards.
    Find<QPushButton>("Button3")->click();  // Stop
    Find<QPushButton>("Button2")->click();
    form->Timer1Timer();  // card 3 once more
    t->Redraw();

    EXPECT_EQ(t->Model().Rows().size(), 5u);  // the silent tick drew nothing
    EXPECT_EQ(LinesDrawn(t, 1), 3);           // card 1 | card 3 | after Stop
    const std::vector<QPointF> p = Drawn(t, 3);
    // No line here has more than two ticks, so the thinning that keeps the first and last points
    // of a time slice drops nothing: 2 + 2 + 1.
    ASSERT_EQ(p.size(), 5u);
    // The expected value takes the same way as the grid's, from word to cell text to number.
    // Column 3 is index 2, since the words count from 0.
    const double card1 = cardbuf::CellValue(cardbuf::BufferCellText(Words(1)[2])).value();
    const double card3 = cardbuf::CellValue(cardbuf::BufferCellText(Words(3)[2])).value();
    EXPECT_EQ(p[0].y(), card1);
    EXPECT_EQ(p[1].y(), card1);
    EXPECT_EQ(p[2].y(), card3);
    // The card changes marked on the time axis: card 1, 2 (silent), 3.
    const auto& marks = t->LastView().Marks;
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[1].Card, 2);
    EXPECT_EQ(marks[2].Card, 3);
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
}

TEST_F(TrendTest, LegendSwitchesAColumnOffAndOn)
{
    Open();
    TrendWindow* t = OpenTrend();
    Find<QPushButton>("Button2")->click();
    form->Timer1Timer();
    t->Redraw();
    // The point is worked out once and clicked twice, so the entry must keep its place while its
    // column is switched off.
    const QPoint entry = t->LegendEntry(5).center();
    QTest::mouseClick(t->Legend(), Qt::LeftButton, {}, entry);
    EXPECT_FALSE(t->ColumnShown(5));
    EXPECT_FALSE(t->ColumnSeries(5)[0]->isVisible());
    EXPECT_TRUE(t->ColumnSeries(4)[0]->isVisible());
    // Still in the legend, dimmed, to switch the column back on.
    const QImage dimmed = Picture(t->Legend());
    // Column 5 is one of the solid ones, so the centre of its sample cannot fall in a gap between
    // dashes.
    const QColor faded = dimmed.pixelColor(t->LegendSample(5).center());
    EXPECT_GT(faded.lightnessF(), TrendWindow::ColumnPen(5).color().lightnessF());
    QTest::mouseClick(t->Legend(), Qt::LeftButton, {}, entry);
    EXPECT_TRUE(t->ColumnShown(5));
    EXPECT_TRUE(t->ColumnSeries(5)[0]->isVisible());
}

TEST_F(TrendTest, RecordingWritesALinePerTickAsTheGridShowedIt)
{
    Open();
    terminal().SetSilentCard(4);
    TrendWindow* t = OpenTrend();
    // Recording starts before polling does, so the first tick is already the first line after the
    // header.
    ASSERT_TRUE(t->StartRecording(QString::fromStdString(csv.string())));
    EXPECT_TRUE(t->RecordStatus().startsWith("Recording to "));
    EXPECT_EQ(t->findChild<QPushButton*>("Record")->text(), "Stop recording");
    Find<QPushButton>("Button2")->click();
    form->Timer1Timer();
    SetCard("4");
    form->Timer1Timer();  // silent
    SetCard("9");
    form->Timer1Timer();  // no buffer, nothing sent
    EXPECT_TRUE(t->RecordStatus().endsWith(": 3 lines"));

    // Read while the recording is still running: the lines must have reached the file without
    // waiting for it to be closed.
    const std::vector<std::string> lines = Lines(csv);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0] + "\n", cardbuf::TickRecorder::Header().substr(0, lines[0].size()) + "\n");
    // Card 4 is silent, so its grid row still carries card 1's old values and the line repeats
    // them with 0 bytes and no CRC verdict. Card 9 has no grid row, so its sixteen values are
    // blank.
    const struct {
        const char* card;
        const char* bytes;
        const char* crc;
        int row;  // the grid row whose texts the line carries; 0 for none
    } expected[] = {{"1", "37", "good", 1}, {"4", "0", "", 4}, {"9", "0", "", 0}};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> f = Fields(lines[size_t(i + 1)]);
        // One leading field, then card, bytes and CRC, then 16 words in hex and 16 cell texts: 1 +
        // 3 + 16 + 16 = 36. Column c's word is therefore field 3 + c (4 to 19) and its text field
        // 19 + c (20 to 35).
        ASSERT_EQ(f.size(), 36u) << lines[size_t(i + 1)];
        EXPECT_EQ(f[1], expected[i].card);
        EXPECT_EQ(f[2], expected[i].bytes);
        EXPECT_EQ(f[3], expected[i].crc);
        for (int c = 1; c <= 16; ++c) {
            // The words are card 1's reply, the last that came.
            EXPECT_EQ(std::stoi(f[size_t(3 + c)], nullptr, 16), Words(1)[size_t(c - 1)]) << i << ' ' << c;
            // Only the last column's value can end in '\r', left over from reading the file in
            // binary mode.
            std::string value = f[size_t(19 + c)];
            if (!value.empty() && value.back() == '\r')
                value.pop_back();
            const std::string shown =
                expected[i].row ? Find<winlib::TStringGrid>("Dt")->Cell(c, expected[i].row).trimmed().toStdString() : "";
            EXPECT_EQ(value, shown) << i << ' ' << c;
        }
    }
    t->findChild<QPushButton*>("Record")->click();  // stops
    EXPECT_FALSE(t->Recording());
    EXPECT_EQ(t->RecordStatus(), QString("Recorded 3 lines to %1").arg(QString::fromStdString(csv.string())));
    // One more poll after the stop must leave the file at its header and three lines.
    form->Timer1Timer();
    EXPECT_EQ(Lines(csv).size(), 4u);
}

TEST_F(TrendTest, AFileThatCannotBeWrittenSaysWhyAndPollingGoesOn)
{
    Open();
    TrendWindow* t = OpenTrend();
    // On Linux /dev/full can be opened, but every write to it fails for lack of space. The error
    // must therefore come out of an actual write, and before StartRecording returns.
    EXPECT_FALSE(t->StartRecording("/dev/full"));
    EXPECT_EQ(t->RecordStatus(), "Could not record: /dev/full: No space left on device");
    EXPECT_EQ(t->findChild<QPushButton*>("Record")->text(), "Record…");
    Find<QPushButton>("Button2")->click();
    form->Timer1Timer();
    form->Timer1Timer();
    EXPECT_EQ(form->PollCount, 2);
    EXPECT_EQ(t->Model().Rows().size(), 2u);
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
}

TEST_F(TrendTest, ClosingTheTrendEndsItsRecordingButNotItsTrend)
{
    Open();
    TrendWindow* t = OpenTrend();
    ASSERT_TRUE(t->StartRecording(QString::fromStdString(csv.string())));
    Find<QPushButton>("Button2")->click();
    form->Timer1Timer();
    t->close();
    EXPECT_FALSE(t->Recording());
    EXPECT_TRUE(t->RecordStatus().startsWith("Recording stopped when the trend window was closed: 1 line in "))
        << t->RecordStatus().toStdString();
    // This tick reaches the hidden window: the model grows to two rows while the file stays at its
    // header and one line.
    form->Timer1Timer();
    EXPECT_EQ(Lines(csv).size(), 2u);
    EXPECT_EQ(t->Model().Rows().size(), 2u);  // it still follows the polling
    EXPECT_EQ(OpenTrend(), t);
}

// A read of a silent card holds the window (0.3 s here, 6.4 s for real); a
// span change and a Stop made meanwhile are taken when it ends.
TEST_F(TrendTest, SpanChangeAndStopDuringASilentRead)
{
    Open();
    terminal().SetSilentCard(1);
    TrendWindow* t = OpenTrend();
    // No tick is made by hand in this part. The form's own timer makes the first one inside the
    // wait below, where the event loop runs.
    Find<QPushButton>("Button2")->click();
    // The form's thread is stuck in the read, so a second thread has to act for the user. It
    // touches no widget itself; it queues both calls, which the window's thread carries out in
    // order once the read has ended.
    std::thread operatorHand([&] {
        // The request is out: the window now waits for a reply that never comes.
        if (!sim.Line().WaitReceived(8, 5000))
            return;
        QMetaObject::invokeMethod(t, [t] { t->SetSpan(60); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(form.get(), [this] { Find<QPushButton>("Button3")->click(); },
                                  Qt::QueuedConnection);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!form->Polling, 10000);
    operatorHand.join();
    EXPECT_EQ(t->Span(), 60);
    EXPECT_EQ(form->PollCount, 0);
    EXPECT_EQ(Find<QLabel>("Label2")->text(), "0");
    EXPECT_TRUE(t->Model().Rows().empty());
    ASSERT_EQ(t->Model().Marks().size(), 1u);  // the silent tick was seen, drew nothing
    QTest::qWait(20);
    // A span of 60 minutes is 3600 seconds of time axis, also with no point to draw.
    EXPECT_DOUBLE_EQ(t->LastView().To - t->LastView().From, 3600);

    // Polling again draws again.
    terminal().SetSilentCard(0);
    // Card 0 is none of those loaded in SetUp, so every card answers from here on.
    Find<QPushButton>("Button2")->click();
    form->Timer1Timer();
    t->Redraw();
    EXPECT_EQ(Drawn(t, 1).size(), 1u);
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
}

TEST_F(TrendTest, AGarbledReplyOfTheRightLengthIsRecordedAsOne)
{
    Open();
    TrendWindow* t = OpenTrend();
    ASSERT_TRUE(t->StartRecording(QString::fromStdString(csv.string())));
    Find<QPushButton>("Button2")->click();
    form->Timer1Timer();
    EXPECT_EQ(t->RecordStatus(), "Recording to " + QString::fromStdString(csv.string()) + ": 1 line");
    // The fault spoils one reply only: the ticks run good, bad, good, and the file must show them
    // in that order.
    sim.Line().SetFault({devsim::FaultKind::Garbage, 0, 0, 1});  // 37 bytes that mean nothing
    form->Timer1Timer();
    EXPECT_EQ(Find<QLabel>("Label2")->text(), "37");  // the grid cannot tell
    t->Redraw();
    EXPECT_TRUE(t->Chart()->title().startsWith("Card 1, 37 bytes, CRC bad")) << t->Chart()->title().toStdString();
    form->Timer1Timer();
    t->StopRecording();
    const std::vector<std::string> lines = Lines(csv);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Fields(lines[1])[2] + "," + Fields(lines[1])[3], "37,good");
    EXPECT_EQ(Fields(lines[2])[2] + "," + Fields(lines[2])[3], "37,bad");
    EXPECT_EQ(Fields(lines[3])[2] + "," + Fields(lines[3])[3], "37,good");
}

// The trend window by itself, fed ticks at chosen moments.
class TrendAlone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window gets the same origin that Tick counts from, so a tick made for second t
        // appears in the model and on the axis as T = t.
        window = std::make_unique<TrendWindow>(nullptr, origin);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // A whole reply of card at second t, column k showing base + 6 k.
    static cardbuf::TickSample Tick(double t, int card, int base, cardbuf::ReplyCrc crc = cardbuf::ReplyCrc::Good)
    {
        cardbuf::TickSample s;
        // The steady clock counts in whole units, so fractional seconds need an explicit cast
        // before they can be added to a time point.
        s.Mono = origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(t));
        s.CardNo = card;
        s.Count = 37;
        s.Crc = crc;
        s.HasRow = true;
        for (int k = 0; k < 16; ++k) {
            const int v = base + 6 * k;
            // A negative value is stored as 4096 + v with bit 0x1000 set: -4000 gives 96 and so
            // the word 0x1060. This holds down to -4096. The large positive bases used here, 4000
            // (0x0FA0) and 60000 (0xEA60), leave that bit clear, also with column 16's 90 added.
            s.Words[size_t(k)] = v < 0 ? uint16_t(0x1000 | (4096 + v)) : uint16_t(v);
            s.Texts[size_t(k)] = cardbuf::BufferCellText(s.Words[size_t(k)]);
        }
        return s;
    }
    // The first Redraw can change titles and axes and so the size of the plot. The chart settles
    // that in the event loop, and the second Redraw places what depends on the plot's final area.
    void Settle()
    {
        window->Redraw();
        QTest::qWait(20);  // the chart lays its plot out anew
        window->Redraw();
    }
    // Null when the chart has no vertical axis, since value(0) of an empty list is a null pointer.
    QValueAxis* ValueAxis() { return qobject_cast<QValueAxis*>(window->Chart()->axes(Qt::Vertical).value(0)); }

    // Static because the static Tick needs it, and shared by all cases of this fixture.
    static inline const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    std::unique_ptr<TrendWindow> window;
};

TEST_F(TrendAlone, CardChangeLabelsNeverOverlapAndEachChangeHasOneLine)
{
    // A card change every 13 s on a 5-minute span, and one crowd of them.
    window->SetSpan(5);
    std::vector<double> changes;
    int card = 1;
    for (double t = 1; t < 290; t += 1) {
        // The multiples of 13 up to 286 give 22 changes and the crowd from 200 to 209 gives ten;
        // 208 is in both, so there are 31. All ticks lie within the 300 seconds of the span, so
        // none has left the view.
        const bool change = (int(t) % 13 == 0) || (t >= 200 && t < 210);
        if (change) {
            // Runs through 1 to 8 and round again, so the new card always differs from the one
            // before.
            card = card % 8 + 1;
            changes.push_back(t);
        }
        window->Tick(Tick(t, card, 100));
    }
    Settle();
    const QRectF plot = window->Chart()->plotArea();
    const auto& marks = window->MarkLabels();
    // One line for each change in view, the first card's included, and no
    // other (none at the plot's right end).
    ASSERT_EQ(marks.size(), changes.size() + 1);
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_DOUBLE_EQ(marks[i + 1].T, changes[i]);
    for (const auto& m : marks) {
        EXPECT_GE(m.X, plot.left() - 0.5);
        EXPECT_LT(m.X, plot.right() - 10) << "a line at the plot's right end";
    }
    int labelled = 0;
    for (size_t a = 0; a < marks.size(); ++a) {
        if (!marks[a].Labelled)
            continue;
        ++labelled;
        EXPECT_EQ(marks[a].Text, QString("card %1").arg(marks[a].Card));
        EXPECT_TRUE(plot.contains(marks[a].Box)) << a;
        for (size_t b = a + 1; b < marks.size(); ++b)
            EXPECT_FALSE(marks[b].Labelled && marks[a].Box.intersects(marks[b].Box)) << a << " and " << b;
    }
    // The changes 13 s apart are all named; in the crowd, the newest are.
    EXPECT_TRUE(marks.back().Labelled);
    for (const auto& m : marks) {
        // The change at 195 (15 × 13) is left out, because the crowd begins only 5 seconds after
        // it and may claim the room for its label.
        if (m.T < 195) {
            EXPECT_TRUE(m.Labelled) << m.T;
        }
    }
    // At least one label must have been dropped; otherwise the crowd was not dense enough to put
    // the overlap rule to the test.
    EXPECT_LT(labelled, int(marks.size()));
}

TEST_F(TrendAlone, TheScaleFitsTheCurrentCardNotAnOldOneNorAGarbledSpike)
{
    for (int t = 1; t <= 20; ++t)
        window->Tick(Tick(t, 3, t % 2 ? -4000 : 4000));  // an old card's wide range
    // Bases of 100 to 102 plus 0 to 90 for the columns give the range 100 to 192. The limits below
    // leave the axis some margin but no room for card 3's 4000 or the spike.
    for (int t = 21; t <= 60; ++t)
        window->Tick(Tick(t, 5, 100 + t % 3));
    window->Tick(Tick(61, 5, 60000, cardbuf::ReplyCrc::Bad));  // one garbled reply
    window->Tick(Tick(62, 5, 101));
    Settle();
    EXPECT_EQ(window->CurrentScale(), TrendWindow::CurrentCard);
    // Card 5's whole replies run from 100 to 192.
    EXPECT_GE(ValueAxis()->min(), 50);
    EXPECT_LE(ValueAxis()->min(), 100);
    EXPECT_GE(ValueAxis()->max(), 192);
    EXPECT_LE(ValueAxis()->max(), 250);
    EXPECT_TRUE(window->Chart()->title().contains("a garbled reply beyond the scale"));

    window->SetScale(TrendWindow::EveryLine);
    Settle();
    EXPECT_LE(ValueAxis()->min(), -4000);
    // The garbled reply reaches 60000 in column 1 and 60000 + 6 × 15 = 60090 in column 16.
    EXPECT_GE(ValueAxis()->max(), 60000 + 90);
    EXPECT_FALSE(window->Chart()->title().contains("beyond"));

    // Columns switched off do not count.
    window->SetScale(TrendWindow::CurrentCard);
    // With only column 1 left the values run from 100 to 102, so an axis still fitted to all
    // sixteen, up to 192, would miss the limit of 150.
    for (int c = 2; c <= 16; ++c)
        window->SetColumnShown(c, false);
    Settle();
    EXPECT_LE(ValueAxis()->max(), 150);
}

// CIEDE2000 colour difference of two sRGB colours, as the eye tells them
// apart.
double Lab(double c)
{
    // Despite its name this returns linear light, not a Lab value: a channel from 0 to 255 is
    // brought to 0 to 1 and the sRGB curve undone. Dark values take the straight part: 10 gives
    // 0.039 and then about 0.003. ToLab and ContrastOnWhite both weight the result.
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// Goes from linear light through XYZ to Lab. The divisors are the row sums of the matrix, so white
// comes out as 1, 1, 1 and gives L = 100 with a and b practically 0.
std::array<double, 3> ToLab(const QColor& q)
{
    const double r = Lab(q.red()), g = Lab(q.green()), b = Lab(q.blue());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    // Below the threshold a straight line replaces the cube root, whose slope grows without limit
    // near 0. Black gives 16/116, which makes its L exactly 0.
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}
double DeltaE2000(const std::array<double, 3>& lab1, const std::array<double, 3>& lab2)
{
    const auto [L1, a1, b1] = lab1;
    const auto [L2, a2, b2] = lab2;
    const double deg = std::numbers::pi / 180;
    const double Cb = (std::hypot(a1, b1) + std::hypot(a2, b2)) / 2;
    // Stretches the a axis for weak colours: G is 0.5 for greys and falls towards 0 as chroma
    // grows.
    const double G = 0.5 * (1 - std::sqrt(std::pow(Cb, 7) / (std::pow(Cb, 7) + std::pow(25.0, 7))));
    const double a1p = (1 + G) * a1, a2p = (1 + G) * a2;
    const double C1 = std::hypot(a1p, b1), C2 = std::hypot(a2p, b2);
    // atan2 answers from -180 to 180 degrees; the formula wants 0 to 360, so -90 becomes 270.
    const auto hue = [&](double b, double a) {
        const double h = std::atan2(b, a) / deg;
        return h < 0 ? h + 360 : h;
    };
    const double h1 = C1 ? hue(b1, a1p) : 0, h2 = C2 ? hue(b2, a2p) : 0;
    double dh = 0;
    // A grey has no hue, so the difference stays 0 when either colour is one. Otherwise the
    // shorter way round the circle is taken: from 350 to 10 is -340, corrected to 20.
    if (C1 * C2 != 0) {
        dh = h2 - h1;
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    // dH is a length, not an angle: scaled by both chromas, it can be combined with dL and dC
    // below.
    const double dL = L2 - L1, dC = C2 - C1, dH = 2 * std::sqrt(C1 * C2) * std::sin(dh / 2 * deg);
    const double Lm = (L1 + L2) / 2, Cm = (C1 + C2) / 2;
    // With a grey in the pair the sum is kept as it is. The grey's hue was set to 0, so this is
    // the other colour's hue.
    double hm = h1 + h2;
    // Averages across the 0/360 seam: 350 and 10 lie more than 180 apart and sum to 360, so the
    // mean is (360 - 360) / 2 = 0, where a plain mean would give 180.
    if (C1 * C2 != 0)
        hm = std::abs(h1 - h2) <= 180 ? (h1 + h2) / 2 : (h1 + h2 + (h1 + h2 < 360 ? 360 : -360)) / 2;
    const double T = 1 - 0.17 * std::cos((hm - 30) * deg) + 0.24 * std::cos(2 * hm * deg) +
                     0.32 * std::cos((3 * hm + 6) * deg) - 0.20 * std::cos((4 * hm - 63) * deg);
    // Peaks at a mean hue of 275, in the blues, and dies away quickly on either side. It feeds Rt,
    // the term that couples the chroma and hue differences there.
    const double dTheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
    const double Rc = 2 * std::sqrt(std::pow(Cm, 7) / (std::pow(Cm, 7) + std::pow(25.0, 7)));
    const double Sl = 1 + 0.015 * std::pow(Lm - 50, 2) / std::sqrt(20 + std::pow(Lm - 50, 2));
    const double Sc = 1 + 0.045 * Cm, Sh = 1 + 0.015 * Cm * T;
    const double Rt = -std::sin(2 * dTheta * deg) * Rc;
    return std::sqrt(std::pow(dL / Sl, 2) + std::pow(dC / Sc, 2) + std::pow(dH / Sh, 2) + Rt * (dC / Sc) * (dH / Sh));
}
double DeltaE2000(const QColor& c1, const QColor& c2)
{
    return DeltaE2000(ToLab(c1), ToLab(c2));
}
// WCAG contrast of a colour against white.
double ContrastOnWhite(const QColor& c)
{
    // White against itself gives 1.05 / 1.05 = 1 and black 1.05 / 0.05 = 21; the cases ask for at
    // least 4.5.
    const double l = 0.2126 * Lab(c.red()) + 0.7152 * Lab(c.green()) + 0.0722 * Lab(c.blue());
    return 1.05 / (l + 0.05);
}

TEST(DeltaE2000, MatchesPublishedPairs)
{
    // Pairs of the formula's published test data (Sharma, Wu and Dalal).
    const struct {
        std::array<double, 3> A, B;
        double Delta;
    } pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{2.0776, 0.0795, -1.135}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    // The reference values have four decimals, hence the tolerance.
    for (const auto& p : pairs)
        EXPECT_NEAR(DeltaE2000(p.A, p.B), p.Delta, 1e-4);
    // Lightness 0 and 100 average 50, where Sl is 1, and neither has chroma, so the result is the
    // plain difference of 100. Unlike the pairs above, this also runs through ToLab.
    EXPECT_NEAR(DeltaE2000(Qt::black, Qt::white), 100, 0.01);
}

TEST_F(TrendAlone, SixteenColumnsAreToldApartByColourAndTheSecondEightByDashes)
{
    std::vector<QColor> colours;
    for (int c = 1; c <= 16; ++c) {
        const QPen pen = window->ColumnSeries(c)[0]->pen();
        EXPECT_EQ(pen.color(), TrendWindow::ColumnPen(c).color());
        colours.push_back(pen.color());
        EXPECT_GE(ContrastOnWhite(pen.color()), 4.5) << "column " << c << " faint on the white plot";
        // Comparing the two conditions checks both ways at once: columns 1 to 8 must be solid and
        // 9 to 16 must not be.
        EXPECT_EQ(pen.style() == Qt::SolidLine, c <= 8) << "column " << c;
    }
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b)
            EXPECT_GE(DeltaE2000(colours[size_t(a)], colours[size_t(b)]), 20)
                << "columns " << a + 1 << " and " << b + 1 << " look alike";
}

// The legend as drawn: each sample long and thick, solid or in dashes one
// can count, in a colour that reads on white and is its own.
TEST_F(TrendAlone, TheLegendsSamplesShowEachColumnsColourAndDashesOnThePicture)
{
    QWidget* legend = window->Legend();
    ASSERT_TRUE(legend->isVisible());
    const QImage picture = Picture(legend);
    // A spot near the top right corner stands for the background. Ink is anything that differs
    // from it, so the case stops here if it is not pure white.
    const QColor white = picture.pixelColor(legend->width() - 2, 1);
    ASSERT_EQ(white, QColor(Qt::white));
    std::vector<QColor> drawn;
    for (int c = 1; c <= 16; ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        const QRect sample = window->LegendSample(c);
        ASSERT_TRUE(legend->rect().contains(sample));
        EXPECT_GE(sample.width(), 30);
        // Every inked pixel of the sample in one colour; how many rows it
        // covers, and the runs of ink along its middle.
        std::map<QRgb, int> inks;
        int rows = 0;
        // Looks 3 pixels beyond the sample above and below, so a line drawn thicker than its
        // rectangle is measured in full.
        for (int y = sample.top() - 3; y <= sample.bottom() + 3; ++y) {
            bool any = false;
            for (int x = sample.left(); x <= sample.right(); ++x) {
                const QColor p = picture.pixelColor(x, y);
                if (p != white) {
                    ++inks[p.rgb()];
                    any = true;
                }
            }
            rows += any;
        }
        // A blended edge pixel would count as a second colour and fail here. The check also makes
        // sure there is an entry before the first one is read.
        ASSERT_EQ(inks.size(), 1u) << "more than one colour in the sample";
        const QColor ink = QColor::fromRgb(inks.begin()->first);
        drawn.push_back(ink);
        EXPECT_GE(ContrastOnWhite(ink), 4.5);
        EXPECT_GE(rows, 3) << "too thin to see its dashes";
        int runs = 0;
        bool in = false;
        // Counts the steps from white to ink along the middle row: white, ink, ink, white, ink
        // makes 2 runs. Starting 2 pixels early lets the first run begin from white.
        for (int x = sample.left() - 2; x <= sample.right() + 2; ++x) {
            const bool inked = picture.pixelColor(x, sample.center().y()) != white;
            runs += inked && !in;
            in = inked;
        }
        if (c <= 8) {
            EXPECT_EQ(runs, 1) << "a solid line";
        } else {
            EXPECT_GE(runs, 3) << "dashes";
        }
    }
    // Compares the colours found in the picture, not those of the pens, so a fault in drawing the
    // legend shows up as well.
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b)
            EXPECT_GE(DeltaE2000(drawn[size_t(a)], drawn[size_t(b)]), 20)
                << "columns " << a + 1 << " and " << b + 1 << " drawn alike";
}

// The plot as drawn: each column's lines in its own colour, on the white
// plot, and none of another.
TEST_F(TrendAlone, ThePlotDrawsEachColumnInItsOwnColour)
{
    for (int t = 1; t <= 50; ++t)
        window->Tick(Tick(t, 2, t));
    Settle();
    // Only pixels of exactly a column's colour are counted later, so grid lines, labels and
    // blended edges play no part.
    std::set<QRgb> palette;
    for (int c = 1; c <= 16; ++c)
        palette.insert(TrendWindow::ColumnPen(c).color().rgb());
    // One column from the solid eight and one from the dashed eight.
    for (int shown : {1, 12}) {
        SCOPED_TRACE("column " + std::to_string(shown));
        for (int c = 1; c <= 16; ++c)
            window->SetColumnShown(c, c == shown);
        Settle();
        const QImage picture = Picture(window->ChartView());
        // Drawn in by 2 pixels on each side to keep the plot's frame out of the count.
        const QRect plot = window->Chart()->plotArea().toRect().adjusted(2, 2, -2, -2);
        std::map<QRgb, int> columns;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x) {
                const QRgb p = picture.pixelColor(x, y).rgb();
                if (palette.count(p))
                    ++columns[p];
            }
        ASSERT_EQ(columns.size(), 1u);
        EXPECT_EQ(columns.begin()->first, TrendWindow::ColumnPen(shown).color().rgb());
        EXPECT_GE(columns.begin()->second, 50);
        EXPECT_GE(ContrastOnWhite(QColor::fromRgb(columns.begin()->first)), 4.5);
    }
}

}  // namespace
