#include "trend_window.h"

#include "velmar_main_420.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Sixteen colours told apart at a glance, in column order.
const QColor kColours[16] = {
    QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44),  QColor(214, 39, 40),
    QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(127, 127, 127),
    QColor(188, 189, 34), QColor(23, 190, 207), QColor(0, 0, 128),    QColor(128, 0, 0),
    QColor(0, 128, 96),   QColor(255, 187, 0),  QColor(96, 96, 255),  QColor(0, 0, 0),
};

// Tick marks of the time axis, seconds apart, for each span.
double TimeStep(int minutes)
{
    switch (minutes) {
    case 1: return 10;
    case 5: return 60;
    case 15: return 180;
    default: return 600;
    }
}

QString SpanText(int minutes)
{
    return QString("%1 min").arg(minutes);
}

}  // namespace

TrendWindow::TrendWindow(QWidget* owner, cardbuf::TrendModel::Clock::time_point origin)
    : QWidget(owner, Qt::Window), model_(origin)
{
    setObjectName("Trend");
    setWindowTitle("cardbuf: trend");
    shown_.fill(true);

    chart_ = new QChart;
    chart_->setObjectName("TrendChart");
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->setTitle(" ");

    timeAxis_ = new QValueAxis(chart_);
    timeAxis_->setTitleText("time, s");
    timeAxis_->setLabelFormat("%.0f");
    timeAxis_->setTickType(QValueAxis::TicksDynamic);
    timeAxis_->setTickAnchor(0);
    valueAxis_ = new QValueAxis(chart_);
    valueAxis_->setTitleText("value");
    valueAxis_->setLabelFormat("%.0f");
    valueAxis_->setTickType(QValueAxis::TicksDynamic);
    valueAxis_->setTickAnchor(0);
    // The card changes, marked over the time axis with a line across the plot.
    cardAxis_ = new QCategoryAxis(chart_);
    cardAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    cardAxis_->setGridLinePen(QPen(QColor(80, 80, 80), 1, Qt::DashLine));
    cardAxis_->setLineVisible(false);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    chart_->addAxis(cardAxis_, Qt::AlignTop);

    chartView_ = new QChartView(chart_, this);
    chartView_->setObjectName("TrendChartView");
    chartView_->setRenderHint(QPainter::Antialiasing, false);
    chartView_->setMinimumSize(480, 300);

    auto* spanLabel = new QLabel("Span:", this);
    span_ = new QComboBox(this);
    span_->setObjectName("Span");
    for (int m : SpanMinutes)
        span_->addItem(SpanText(m), m);
    span_->setCurrentIndex(int(std::find(SpanMinutes.begin(), SpanMinutes.end(), DefaultSpan) - SpanMinutes.begin()));
    spanLabel->setBuddy(span_);
    record_ = new QPushButton(this);
    record_->setObjectName("Record");
    status_ = new QLabel(this);
    status_->setObjectName("RecordStatus");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* top = new QHBoxLayout;
    top->addWidget(spanLabel);
    top->addWidget(span_);
    top->addStretch(1);
    top->addWidget(record_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(chartView_, 1);
    layout->addWidget(status_);

    connect(span_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
    connect(record_, &QPushButton::clicked, this, [this] { RecordClicked(); });

    // The legend shows from the start, one entry a column.
    for (int c = 0; c < cardbuf::TrendModel::Columns; ++c)
        SeriesFor(c, 0);
    ShowRecordState();
    resize(900, 560);
    Redraw();
}

TrendWindow::~TrendWindow() = default;

QLineSeries* TrendWindow::SeriesFor(int column, size_t line)
{
    std::vector<QLineSeries*>& pool = series_[size_t(column)];
    while (pool.size() <= line) {
        auto* s = new QLineSeries(chart_);
        s->setName(QString::number(column + 1));
        s->setPen(QPen(kColours[column], 1));
        s->setMarkerSize(4);
        chart_->addSeries(s);
        s->attachAxis(timeAxis_);
        s->attachAxis(valueAxis_);
        s->setVisible(shown_[size_t(column)]);
        const QList<QLegendMarker*> markers = chart_->legend()->markers(s);
        if (pool.empty()) {
            for (QLegendMarker* m : markers)
                connect(m, &QLegendMarker::clicked, this, [this, m] { MarkerClicked(m); });
        } else {
            // One legend entry a column, however many lines it has.
            for (QLegendMarker* m : markers)
                m->setVisible(false);
        }
        pool.push_back(s);
    }
    return pool[line];
}

void TrendWindow::MarkerClicked(QLegendMarker* marker)
{
    for (int c = 0; c < cardbuf::TrendModel::Columns; ++c)
        if (!series_[size_t(c)].empty() && series_[size_t(c)][0] == marker->series())
            SetColumnShown(c + 1, !shown_[size_t(c)]);
}

void TrendWindow::SetColumnShown(int c, bool on)
{
    const size_t i = size_t(c - 1);
    shown_[i] = on;
    for (QLineSeries* s : series_[i])
        s->setVisible(on);
    // A hidden series takes its legend entry along; the column's entry
    // stays, dimmed, so that a click brings the column back.
    for (size_t k = 0; k < series_[i].size(); ++k)
        for (QLegendMarker* m : chart_->legend()->markers(series_[i][k])) {
            m->setVisible(k == 0);
            QColor label = m->labelBrush().color();
            label.setAlphaF(on ? 1.0 : 0.4);
            m->setLabelBrush(label);
            QColor fill = kColours[i];
            fill.setAlphaF(on ? 1.0 : 0.25);
            m->setBrush(fill);
        }
    Redraw();
}

void TrendWindow::Tick(const cardbuf::TickSample& s)
{
    lastCard_ = s.CardNo;
    lastCount_ = s.Count;
    model_.Add(s);
    if (recorder_.Recording()) {
        if (!recorder_.Append(s))
            stopNote_ = "Recording stopped";
        ShowRecordState();
    }
    ScheduleRedraw();
}

void TrendWindow::Stopped()
{
    model_.Stop(cardbuf::TrendModel::Clock::now());
    ScheduleRedraw();
}

bool TrendWindow::StartRecording(const QString& path)
{
    stopNote_.clear();
    const bool ok = recorder_.Start(path.toStdString());
    if (!ok)
        stopNote_ = "Could not record";
    ShowRecordState();
    return ok;
}

void TrendWindow::StopRecording()
{
    recorder_.Stop();
    ShowRecordState();
}

void TrendWindow::RecordClicked()
{
    if (recorder_.Recording()) {
        StopRecording();
        return;
    }
    const QString suggested =
        QDir::current().filePath("cardbuf_" + QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss") + ".csv");
    // Lines are added to a file that exists, so there is nothing to confirm.
    const QString path = QFileDialog::getSaveFileName(this, "Record the polling to a CSV file", suggested,
                                                      "CSV files (*.csv);;All files (*)", nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        StartRecording(path);
}

QString TrendWindow::RecordStatus() const
{
    return status_->text();
}

void TrendWindow::ShowRecordState()
{
    const QString path = QString::fromStdString(recorder_.Path());
    const QString error = QString::fromStdString(recorder_.Error());
    QString text;
    if (recorder_.Recording())
        text = QString("Recording to %1: %2 lines").arg(path).arg(recorder_.Lines());
    else if (!error.isEmpty())
        text = QString("%1: %2: %3").arg(stopNote_, path, error);
    else if (!stopNote_.isEmpty())
        text = QString("%1: %2 lines in %3").arg(stopNote_).arg(recorder_.Lines()).arg(path);
    else if (!path.isEmpty())
        text = QString("Recorded %1 lines to %2").arg(recorder_.Lines()).arg(path);
    else
        text = "Not recording";
    status_->setText(text);
    record_->setText(recorder_.Recording() ? "Stop recording" : "Record…");
}

void TrendWindow::SetSpan(int minutes)
{
    const int i = span_->findData(minutes);
    if (i >= 0)
        span_->setCurrentIndex(i);
}

int TrendWindow::Span() const
{
    return span_->currentData().toInt();
}

void TrendWindow::ScheduleRedraw()
{
    // Drawn once the tick's events have run, so the tick does not wait for it.
    if (redrawDue_ || !isVisible())
        return;
    redrawDue_ = true;
    QTimer::singleShot(0, this, [this] {
        redrawDue_ = false;
        Redraw();
    });
}

namespace {

// A value axis range on round numbers around lo..hi, and its tick step.
void NiceRange(double lo, double hi, double& min, double& max, double& step)
{
    if (hi - lo < 2) {
        lo -= 1;
        hi += 1;
    }
    const double raw = (hi - lo) / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    step = magnitude;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    min = std::floor(lo / step) * step;
    max = std::ceil(hi / step) * step;
}

}  // namespace

void TrendWindow::Redraw()
{
    const int minutes = Span();
    const double span = minutes * 60.0;
    const double to = std::max(model_.LastSeconds(), span);
    const double from = to - span;
    const int plotWidth = int(chart_->plotArea().width());
    // Four points at most to a slice of two pixels: its first, least,
    // greatest and last value.
    const int buckets = plotWidth > 100 ? plotWidth / 2 : 400;
    view_ = model_.Window(from, to, buckets, MaxLines);

    // Each line keeps its series from one drawing to the next, so that only
    // what changed is handed to the chart: a series takes its time to redo.
    std::map<uint32_t, size_t> kept;
    std::vector<bool> taken(series_[0].size(), false);
    std::vector<size_t> slotOf(view_.Lines.size(), SIZE_MAX);
    for (size_t i = 0; i < view_.Lines.size(); ++i) {
        const auto old = slots_.find(view_.Lines[i].Key);
        if (old != slots_.end() && old->second < taken.size() && !taken[old->second]) {
            slotOf[i] = old->second;
            taken[old->second] = true;
        }
    }
    for (size_t i = 0, free = 0; i < view_.Lines.size(); ++i) {
        if (slotOf[i] != SIZE_MAX)
            continue;
        while (free < taken.size() && taken[free])
            ++free;
        if (free == taken.size())
            taken.push_back(false);
        slotOf[i] = free;
        taken[free] = true;
    }
    for (size_t i = 0; i < view_.Lines.size(); ++i)
        kept[view_.Lines[i].Key] = slotOf[i];
    slots_ = std::move(kept);

    for (int c = 0; c < cardbuf::TrendModel::Columns; ++c) {
        for (size_t i = 0; i < view_.Lines.size(); ++i) {
            const std::vector<cardbuf::TrendModel::Point>& pts = view_.Lines[i].Points[size_t(c)];
            QList<QPointF> points;
            points.reserve(qsizetype(pts.size()));
            for (const auto& p : pts)
                points.append(QPointF(p.X, p.Y));
            QLineSeries* s = SeriesFor(c, slotOf[i]);
            if (s->points() != points) {
                // A lone point between two gaps is no line: a dot shows it.
                if (s->pointsVisible() != (points.size() == 1))
                    s->setPointsVisible(points.size() == 1);
                s->replace(points);
            }
        }
        for (size_t k = 0; k < series_[size_t(c)].size(); ++k)
            if ((k >= taken.size() || !taken[k]) && series_[size_t(c)][k]->count() > 0)
                series_[size_t(c)][k]->clear();
    }

    if (timeAxis_->tickInterval() != TimeStep(minutes))
        timeAxis_->setTickInterval(TimeStep(minutes));
    timeAxis_->setRange(from, to);

    // The card changes in view; labels must differ, so a card polled twice
    // gets its second label told apart by zero-width spaces.
    std::vector<std::pair<double, int32_t>> marks;
    for (const cardbuf::TrendModel::Mark& m : view_.Marks)
        if (marks.empty() ? m.T > from : m.T > marks.back().first)
            marks.emplace_back(m.T, m.Card);
    if (marks != marks_) {
        for (const QString& label : cardAxis_->categoriesLabels())
            cardAxis_->remove(label);
        cardAxis_->setStartValue(from);
        QStringList used;
        for (const auto& [t, card] : marks) {
            QString label = QString("card %1").arg(card);
            while (used.contains(label))
                label += QChar(0x200B);
            used << label;
            cardAxis_->append(label, t);
        }
        marks_ = std::move(marks);
    }
    cardAxis_->setStartValue(from);
    cardAxis_->setRange(from, to);

    bool any = false;
    double lo = 0, hi = 0;
    for (int c = 0; c < cardbuf::TrendModel::Columns; ++c) {
        if (!shown_[size_t(c)] || !view_.Has[size_t(c)])
            continue;
        lo = any ? std::min(lo, double(view_.Min[size_t(c)])) : view_.Min[size_t(c)];
        hi = any ? std::max(hi, double(view_.Max[size_t(c)])) : view_.Max[size_t(c)];
        any = true;
    }
    if (!any) {
        lo = 0;
        hi = 100;
    }
    double min = 0, max = 0, step = 0;
    NiceRange(lo, hi, min, max, step);
    if (min != valueAxis_->min() || max != valueAxis_->max()) {
        valueAxis_->setTickInterval(step);
        valueAxis_->setRange(min, max);
    }

    QString title;
    if (lastCount_ >= 0)
        title = QString("Card %1, %2 bytes").arg(lastCard_).arg(lastCount_);
    if (view_.Joined)
        title += "  (the shortest gaps drawn joined)";
    if (view_.Dropped)
        title += "  (the oldest lines left out)";
    if (title.isEmpty())
        title = " ";
    if (chart_->title() != title)
        chart_->setTitle(title);
}

void TrendWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    ScheduleRedraw();
}

void TrendWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ScheduleRedraw();
}

void TrendWindow::closeEvent(QCloseEvent* e)
{
    // The window only hides and keeps following the polling; a recording
    // nobody can see would be a surprise, so it ends here.
    if (recorder_.Recording()) {
        recorder_.Stop();
        stopNote_ = "Recording stopped when the trend window was closed";
        ShowRecordState();
    }
    e->accept();
}

TrendWindow* ShowTrend(TForm1& form)
{
    TrendWindow* w = nullptr;
    for (QObject* child : form.children())
        if (auto* t = dynamic_cast<TrendWindow*>(child))
            w = t;
    if (!w) {
        w = new TrendWindow(&form);
        form.OnTick = [w](const cardbuf::TickSample& s) { w->Tick(s); };
        form.OnStop = [w] { w->Stopped(); };
        winlib::OpenBeside(w, &form);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}
