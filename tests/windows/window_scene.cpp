/*
 * Takes one program's form through a fixed operator session and returns what it showed as text
 * lines. Run hooks the dialogs, then builds a Session, which owns the form, clicks and types into
 * controls found by object name, and gathers the readings in one list, in the order they were
 * taken. The preprocessor picks the scene, so a build holds the clicks of one program. A reading
 * must follow the click it belongs to, and the list is taken before the form closes.
 */
#include "window_scene.h"

#include PROGRAM_HEADER
#include "dialogs.h"
#include "string_grid.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <stdexcept>

#if CARDBUF_TREND
#include "trend_window.h"

#include <QDir>
#include <QFile>
#include <QtCharts/QLineSeries>

using cardbuf::TrendWindow;
#endif

namespace winscene {

namespace {

// Owns the form and the lines gathered from it. Close leaves the form pointer null, so nothing
// that looks up a control may be called after it.
class Session {
public:
    Session() : form_(std::make_unique<PROGRAM_FORM>())
    {
        form_->show();
        form_->ActivateNow();
    }
    // Does nothing to the form after Close; when Find throws in mid-scene, the form is still
    // closed here.
    ~Session()
    {
        if (form_)
            form_->close();
    }

    // A missing control throws instead of giving an empty text, so a renamed control ends the
    // session rather than passing as a blank line.
    template <class W>
    W* Find(const char* name)
    {
        W* w = form_->findChild<W*>(name);
        if (!w)
            throw std::logic_error(std::string("no control ") + name);
        return w;
    }
    void Click(const char* name) { Find<QPushButton>(name)->click(); }
    void Type(const char* edit, const char* text) { Find<QLineEdit>(edit)->setText(text); }

    // Control=text, for a label or an edit.
    void Show(const char* name)
    {
        // A label is tried first; without one of that name, Find looks for an edit and throws if
        // that is missing too.
        QString text;
        if (auto* l = form_->findChild<QLabel*>(name))
            text = l->text();
        else
            text = Find<QLineEdit>(name)->text();
        lines_.push_back(std::string(name) + "=" + text.toStdString());
    }
    // Grid(row)=cell|cell|...
    void ShowRow(const char* grid, int row)
    {
        auto* g = Find<winlib::TStringGrid>(grid);
        // Cells A and B in row 2 of the grid Dt give "Dt(2)=A|B".
        std::string line = std::string(grid) + "(" + std::to_string(row) + ")=";
        for (int c = 0; c < g->ColCount(); ++c)
            line += (c ? "|" : "") + g->Cell(c, row).toStdString();
        lines_.push_back(line);
    }
    void ShowEnabled(const char* button)
    {
        lines_.push_back(std::string(button) + ".enabled=" + (Find<QPushButton>(button)->isEnabled() ? "1" : "0"));
    }
    // Lets the window's timer tick until the label reads text (or 10 s pass).
    void WaitFor(const char* label, const QString& text)
    {
        // qWait runs the event loop, without which the form's timer could not fire. Running out of
        // time raises no error; the label's text shown afterwards tells it.
        QDeadlineTimer deadline(10000);
        while (Find<QLabel>(label)->text() != text && !deadline.hasExpired())
            QTest::qWait(20);
    }
    PROGRAM_FORM& Form() { return *form_; }
    void ShowLine(std::string line) { lines_.push_back(std::move(line)); }
    void Close()
    {
        form_->close();
        // Lets events posted by the closing run while the form still exists.
        QCoreApplication::processEvents();
        form_.reset();
    }
    std::vector<std::string> Lines()
    {
        // The error boxes are appended to the same list, so a second call would repeat them.
        for (const auto& e : winlib::DialogHook::Errors())
            lines_.push_back("error box=" + e.toStdString());
        return lines_;
    }

private:
    std::unique_ptr<PROGRAM_FORM> form_;
    std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> Run()
{
    // Hooked before the form is made, so that a box raised while it starts meets the hook too; the
    // handler answers true to whatever is asked.
    winlib::DialogHook::Install([](const QString&) { return true; });
    winlib::DialogHook::Clear();
    Session s;
#if defined(SCENE_VELMAR_EVENT)
    // Connect (probe), CE (the count), ReadTime, Read Event (count and dump).
    s.Click("Button4");
    s.Click("Button26");
    s.Show("Edit1");
    s.Click("Button16");
    s.Show("Label9");
    s.Click("Button28");
    for (const char* n : {"Label10", "Label11", "Label12", "Label13", "Edit1"})
        s.Show(n);
    s.ShowEnabled("Button28");
    for (int row = 0; row <= 6; ++row)
        s.ShowRow("Dt", row);
#elif defined(SCENE_VELMAR_SET)
    // Connect (probe), Read Adr, Ver.
    s.Click("Button4");
    s.ShowEnabled("Button9");
    s.Click("Button9");
    s.Show("Label3");
    s.Show("Label12");
    s.Click("Button14");
    for (const char* n : {"Label19", "Label10", "Label11", "Label12", "Label13"})
        s.Show(n);
#elif defined(SCENE_CARDBUF)
    // Open, ReadID of three cards, one poll of card 2, Stop, and the window's
    // closing write.
    s.Click("Button4");
    s.Show("Label3");
    s.Type("Edit1", "3");
    s.Click("Button1");
    for (int row = 0; row <= 4; ++row)
        s.ShowRow("ID", row);
#if CARDBUF_TREND
    // The trend beside it, recording the poll.
    TrendWindow* trend = ShowTrend(s.Form());
    const QString csv = QDir::temp().filePath(QStringLiteral("velmar_scene_trend.csv"));
    // A file left by an earlier run goes first, so that its lines cannot mix with this run's.
    QFile::remove(csv);
    if (!trend->StartRecording(csv))
        s.ShowLine("Record=" + trend->RecordStatus().toStdString());
#endif
    s.Type("Edit2", "2");
    s.Click("Button2");
    s.WaitFor("Label6", "1");
    // Stopped as soon as Label6 reads 1, before further ticks change what is shown below.
    s.Click("Button3");
    s.Show("Label2");
    s.Show("Label6");
    s.ShowRow("Dt", 2);
#if CARDBUF_TREND
    // What the trend drew of each column (the values; the times are the
    // run's own), and the recording without its time field.
    trend->Redraw();
    for (int c = 1; c <= cardbuf::TrendModel::Columns; ++c) {
        std::string line = "Trend(" + std::to_string(c) + ")=";
        for (const QLineSeries* series : trend->ColumnSeries(c))
            for (const QPointF& p : series->points())
                line += QString::number(p.y()).toStdString() + " ";
        s.ShowLine(line);
    }
    trend->StopRecording();
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly))
        s.ShowLine("Record=not written");
    int n = 0;
    while (!file.atEnd()) {
        // A line "10:00:01,2,7" is shown as "2,7"; without a comma indexOf gives -1, and mid(0)
        // keeps the line whole.
        const QByteArray line = file.readLine();
        // The header whole; a tick without its time.
        const QByteArray shown = n == 0 ? line : line.mid(line.indexOf(',') + 1);
        s.ShowLine("Record(" + std::to_string(n) + ")=" + shown.trimmed().toStdString());
        ++n;
    }
    file.close();
    QFile::remove(csv);
#endif
#elif defined(SCENE_PKL_SET)
    // Открыть, Поиск (address 0 silent, the sensor at 1), Чтение.
    s.Click("Button1");
    s.Show("Label1");
    s.Show("Label2");
    s.Click("Button4");
    s.Show("Label12");
    s.Show("Edit18");
    s.Click("Button3");
    for (const char* n : {"Label12", "Edit2", "Edit3", "Edit17", "Label22", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8"})
        s.Show(n);
#else
#error "no scene for this program"
#endif
    // Taken before Close, so a box raised by the closing handler is not among the lines; the hook
    // is removed only after it.
    auto lines = s.Lines();
    s.Close();
    winlib::DialogHook::Remove();
    return lines;
}

// The test joins this with "_win_window_tests.exe" to find the Windows build, so the two names
// must stay alike.
const char* Program()
{
#if defined(SCENE_VELMAR_EVENT)
    return "velmar_event";
#elif defined(SCENE_VELMAR_SET)
    return "velmar_set";
#elif defined(SCENE_CARDBUF)
    return "cardbuf";
#else
    return "pkl_set";
#endif
}

}  // namespace winscene
