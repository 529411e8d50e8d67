// cardbuf's trend window on the offscreen platform, against the simulated
// terminal: opened by Ctrl+T, fed by the polling, recording to a file, and
// the form's own window left as it was.
#include "cards_sim.h"
#include "fast_link.h"
#include "trend_window.h"
#include "velmar_main_420.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using devsim::CardTerminal;

class TrendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("IO6_COM1", sim.Path().c_str(), 1);
        winlib::DialogHook::Install([](const QString&) { return true; });
        terminal().SetFrozen(true);
        for (int n = 1; n <= 8; ++n)
            terminal().SetBuffer(n, Words(n));
        form = std::make_unique<TForm1>(FastCardProfile());
        form->show();
        form->ActivateNow();
        csv = std::filesystem::temp_directory_path() / ("cardbuf_trend_" + std::to_string(getpid()) + ".csv");
        std::filesystem::remove(csv);
    }
    void TearDown() override
    {
        form.reset();
        winlib::DialogHook::Remove();
        std::filesystem::remove(csv);
    }

    CardTerminal& terminal() { return sim.As<CardTerminal>(); }
    template <class T>
    T* Find(const char* name)
    {
        T* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Open()
    {
        Find<QPushButton>("Button4")->click();
        ASSERT_EQ(Find<QLabel>("Label3")->text(), "Com: 1") << form->Link().LastError();
    }
    TrendWindow* Trend() { return dynamic_cast<TrendWindow*>(form->findChild<QWidget*>("Trend")); }
    TrendWindow* OpenTrend()
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        Find<QLineEdit>("Edit2")->setFocus();
        QTest::keyClick(Find<QLineEdit>("Edit2"), Qt::Key_T, Qt::ControlModifier);
        TrendWindow* t = Trend();
        EXPECT_NE(t, nullptr);
        return t;
    }
    void SetCard(const char* n) { Find<QLineEdit>("Edit2")->setText(n); }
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
        all.sort();
        return all;
    }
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
        if (!line.empty() && line.back() == ',')
            f.push_back("");
        return f;
    }
    // Column c's drawn points, all its lines together.
    static std::vector<QPointF> Drawn(TrendWindow* t, int c)
    {
        std::vector<QPointF> all;
        for (QLineSeries* s : t->ColumnSeries(c))
            for (const QPointF& p : s->points())
                all.push_back(p);
        return all;
    }
    static int LinesDrawn(TrendWindow* t, int c)
    {
        int n = 0;
        for (QLineSeries* s : t->ColumnSeries(c))
            n += s->count() > 0;
        return n;
    }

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
    EXPECT_EQ(t->Chart()->legend()->markers().size() >= 16, true);
}

TEST_F(TrendTest, TheFormStaysAsItWasWithTheTrendOpen)
{
    Open();
    const QStringList before = Controls();
    TrendWindow* t = OpenTrend();
    ASSERT_NE(t, nullptr);
    t->Redraw();
    QTest::qWait(20);
    EXPECT_EQ(Controls(), before);

    // The ticks show in the form what they show without a trend.
    Find<QPushButton>("Button2")->click();
    form->Timer1Timer();
    form->Timer1Timer();
    EXPECT_EQ(Find<QLabel>("Label2")->text(), "37");
    EXPECT_EQ(Find<QLabel>("Label6")->text(), "2");
    QStringList texts;
    for (uint16_t w : Words(1))
        texts << QString::fromStdString(cardbuf::BufferCellText(w));
    EXPECT_EQ(GridRow(1), texts);
    EXPECT_EQ(sim.Line().ReceivedBytes().size(), 16u);  // the trend sends nothing
    EXPECT_EQ(Find<winlib::TTimer>("Timer1")->interval(), 1000);
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
}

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
    Find<QPushButton>("Button3")->click();  // Stop
    Find<QPushButton>("Button2")->click();
    form->Timer1Timer();  // card 3 once more
    t->Redraw();

    EXPECT_EQ(t->Model().Rows().size(), 5u);  // the silent tick drew nothing
    EXPECT_EQ(LinesDrawn(t, 1), 3);           // card 1 | card 3 | after Stop
    const std::vector<QPointF> p = Drawn(t, 3);
    ASSERT_EQ(p.size(), 5u);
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
    QLegendMarker* marker = t->Chart()->legend()->markers(t->ColumnSeries(5)[0]).value(0);
    ASSERT_NE(marker, nullptr);
    emit marker->clicked();
    EXPECT_FALSE(t->ColumnShown(5));
    EXPECT_FALSE(t->ColumnSeries(5)[0]->isVisible());
    EXPECT_TRUE(marker->isVisible());  // still there, to switch the column back on
    EXPECT_TRUE(t->ColumnSeries(4)[0]->isVisible());
    emit marker->clicked();
    EXPECT_TRUE(t->ColumnShown(5));
    EXPECT_TRUE(t->ColumnSeries(5)[0]->isVisible());
}

TEST_F(TrendTest, RecordingWritesALinePerTickAsTheGridShowedIt)
{
    Open();
    terminal().SetSilentCard(4);
    TrendWindow* t = OpenTrend();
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

    const std::vector<std::string> lines = Lines(csv);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0] + "\n", cardbuf::TickRecorder::Header().substr(0, lines[0].size()) + "\n");
    const struct {
        const char* card;
        const char* bytes;
        int row;  // the grid row whose texts the line carries; 0 for none
    } expected[] = {{"1", "37", 1}, {"4", "0", 4}, {"9", "0", 0}};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> f = Fields(lines[size_t(i + 1)]);
        ASSERT_EQ(f.size(), 35u) << lines[size_t(i + 1)];
        EXPECT_EQ(f[1], expected[i].card);
        EXPECT_EQ(f[2], expected[i].bytes);
        for (int c = 1; c <= 16; ++c) {
            // The words are card 1's reply, the last that came.
            EXPECT_EQ(std::stoi(f[size_t(2 + c)], nullptr, 16), Words(1)[size_t(c - 1)]) << i << ' ' << c;
            std::string value = f[size_t(18 + c)];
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
    form->Timer1Timer();
    EXPECT_EQ(Lines(csv).size(), 4u);
}

TEST_F(TrendTest, AFileThatCannotBeWrittenSaysWhyAndPollingGoesOn)
{
    Open();
    TrendWindow* t = OpenTrend();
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
    EXPECT_TRUE(t->RecordStatus().startsWith("Recording stopped when the trend window was closed: 1 lines"));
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
    Find<QPushButton>("Button2")->click();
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
    EXPECT_DOUBLE_EQ(t->LastView().To - t->LastView().From, 3600);

    // Polling again draws again.
    terminal().SetSilentCard(0);
    Find<QPushButton>("Button2")->click();
    form->Timer1Timer();
    t->Redraw();
    EXPECT_EQ(Drawn(t, 1).size(), 1u);
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
}

}  // namespace
