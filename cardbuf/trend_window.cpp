#include "trend_window.h"

#include "safe_file_text.h"
#include "velmar_main_420.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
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

// Sixteen colours told apart on a white plot as thin lines: each at least
// 3:1 against the white, none too dark to show its hue, and as far apart
// from one another as sixteen such colours go (22 or more by CIEDE2000).
// Columns 9 to 16 are dashed on top of that.
const QColor kColours[16] = {
    QColor(0, 85, 170),   QColor(221, 102, 0),  QColor(17, 136, 34),  QColor(255, 0, 221),
    QColor(0, 153, 221),  QColor(170, 17, 85),  QColor(85, 85, 85),   QColor(136, 153, 136),
    QColor(170, 0, 0),    QColor(0, 119, 119),  QColor(153, 153, 0),  QColor(136, 119, 238),
    QColor(119, 85, 0),   QColor(136, 0, 187),  QColor(170, 136, 153), QColor(255, 68, 85),
};

QPen ColumnPen(int column, double alpha = 1.0)
{
    QColor colour = kColours[column];
    colour.setAlphaF(float(alpha));
    QPen pen(colour, 1);
    if (column >= 8)
        pen.setDashPattern({6, 3});
    return pen;
}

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

}  // namespace

// The card changes over the plot: a dashed line across it at each, and its
// label at the top, in rows so that no two labels overlap. (The chart's own
// category axis put them all on one row, over one another, and drew a line
// of its own at the plot's right end.)
class TrendMarks : public QGraphicsItem {
public:
    explicit TrendMarks(QChart* chart) : QGraphicsItem(chart), chart_(chart) { setZValue(10); }

    void Set(const std::vector<TrendWindow::MarkLabel>& marks, const QFont& font)
    {
        prepareGeometryChange();
        marks_ = marks;
        font_ = font;
        area_ = chart_->plotArea();
        update();
    }
    QRectF boundingRect() const override { return area_; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        p->save();
        p->setClipRect(area_);
        p->setRenderHint(QPainter::Antialiasing, false);
        // A change whose label found no room is drawn paler: it is there,
        // but the labelled ones say more.
        const QPen labelled(QColor(80, 80, 80), 1, Qt::DashLine);
        const QPen unlabelled(QColor(170, 170, 170), 1, Qt::DashLine);
        for (const TrendWindow::MarkLabel& m : marks_) {
            p->setPen(m.Labelled ? labelled : unlabelled);
            p->drawLine(QPointF(m.X, area_.top()), QPointF(m.X, area_.bottom()));
        }
        p->setFont(font_);
        for (const TrendWindow::MarkLabel& m : marks_) {
            if (!m.Labelled)
                continue;
            p->fillRect(m.Box, QColor(255, 255, 255, 225));
            p->setPen(QColor(40, 40, 40));
            p->drawText(m.Box, Qt::AlignCenter, m.Text);
        }
        p->restore();
    }

private:
    QChart* chart_;
    std::vector<TrendWindow::MarkLabel> marks_;
    QFont font_;
    QRectF area_;
};

TrendWindow::TrendWindow(QWidget* owner, cardbuf::TrendModel::Clock::time_point origin)
    : QWidget(owner, Qt::Window), model_(origin)
{
    setObjectName("Trend");
    setWindowTitle(tr("cardbuf: trend"));
    shown_.fill(true);

    chart_ = new QChart;
    chart_->setObjectName("TrendChart");
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->setTitle(" ");

    timeAxis_ = new QValueAxis(chart_);
    timeAxis_->setTitleText(tr("time, s"));
    timeAxis_->setLabelFormat("%.0f");
    timeAxis_->setTickType(QValueAxis::TicksDynamic);
    timeAxis_->setTickAnchor(0);
    valueAxis_ = new QValueAxis(chart_);
    valueAxis_->setTitleText(tr("value"));
    valueAxis_->setLabelFormat("%.0f");
    valueAxis_->setTickType(QValueAxis::TicksDynamic);
    valueAxis_->setTickAnchor(0);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    // The legend shows each column's line as drawn, dashes included.
    chart_->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    marks_ = new TrendMarks(chart_);
    connect(chart_, &QChart::plotAreaChanged, this, [this] { LayOutMarks(); });

    chartView_ = new QChartView(chart_, this);
    chartView_->setObjectName("TrendChartView");
    chartView_->setRenderHint(QPainter::Antialiasing, false);
    chartView_->setMinimumSize(480, 300);

    auto* spanLabel = new QLabel(tr("Span:"), this);
    span_ = new QComboBox(this);
    span_->setObjectName("Span");
    for (int m : SpanMinutes)
        span_->addItem(tr("%1 min").arg(m), m);
    span_->setCurrentIndex(int(std::find(SpanMinutes.begin(), SpanMinutes.end(), DefaultSpan) - SpanMinutes.begin()));
    spanLabel->setBuddy(span_);
    auto* scaleLabel = new QLabel(tr("Scale:"), this);
    scale_ = new QComboBox(this);
    scale_->setObjectName("Scale");
    scale_->addItem(tr("current card"), int(CurrentCard));
    scale_->addItem(tr("every line"), int(EveryLine));
    scale_->setToolTip(tr("What the value axis fits: the lines of the card polled now (whole replies with a good "
                          "CRC where there are any), or every line in view"));
    scaleLabel->setBuddy(scale_);
    record_ = new QPushButton(this);
    record_->setObjectName("Record");
    status_ = new QLabel(this);
    status_->setObjectName("RecordStatus");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* top = new QHBoxLayout;
    top->addWidget(spanLabel);
    top->addWidget(span_);
    top->addSpacing(12);
    top->addWidget(scaleLabel);
    top->addWidget(scale_);
    top->addStretch(1);
    top->addWidget(record_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(chartView_, 1);
    layout->addWidget(status_);

    connect(span_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
    connect(scale_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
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
        s->setPen(ColumnPen(column));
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
            m->setPen(ColumnPen(int(i), on ? 1.0 : 0.25));
        }
    Redraw();
}

void TrendWindow::Tick(const cardbuf::TickSample& s)
{
    lastCard_ = s.CardNo;
    lastCount_ = s.Count;
    lastCrc_ = s.Crc;
    model_.Add(s);
    if (recorder_.Recording()) {
        if (!recorder_.Append(s))
            stopNote_ = tr("Recording stopped");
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
        stopNote_ = tr("Could not record");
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
    const QString path = QFileDialog::getSaveFileName(this, tr("Record the polling to a CSV file"), suggested,
                                                      tr("CSV files (*.csv);;All files (*)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        StartRecording(path);
}

QString TrendWindow::RecordStatus() const
{
    return status_->text();
}

QString TrendWindow::LinesText(long lines) const
{
    // English says "1 line" but "0 lines"; other languages have forms of
    // their own for both.
    return lines == 1 ? tr("%n line", nullptr, int(lines)) : tr("%n lines", nullptr, int(lines));
}

void TrendWindow::ShowRecordState()
{
    const QString path = QString::fromStdString(recorder_.Path());
    const QString error = safefile::ReasonText(recorder_.Why());
    QString text;
    if (recorder_.Recording())
        text = tr("Recording to %1: %2").arg(path, LinesText(recorder_.Lines()));
    else if (!recorder_.Error().empty())
        text = QString("%1: %2: %3").arg(stopNote_, path, error);
    else if (!stopNote_.isEmpty())
        text = tr("%1: %2 in %3").arg(stopNote_, LinesText(recorder_.Lines()), path);
    else if (!path.isEmpty())
        text = tr("Recorded %1 to %2").arg(LinesText(recorder_.Lines()), path);
    else
        text = tr("Not recording");
    status_->setText(text);
    record_->setText(recorder_.Recording() ? tr("Stop recording") : tr("Record…"));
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

void TrendWindow::SetScale(Scale scale)
{
    const int i = scale_->findData(int(scale));
    if (i >= 0)
        scale_->setCurrentIndex(i);
}

TrendWindow::Scale TrendWindow::CurrentScale() const
{
    return Scale(scale_->currentData().toInt());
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

    LayOutMarks();

    // The value axis: over the shown columns, the current card's whole
    // replies, else all its values, else every value in view; or every
    // value in view when asked for.
    const auto over = [&](const std::array<float, cardbuf::TrendModel::Columns>& least,
                          const std::array<float, cardbuf::TrendModel::Columns>& most,
                          const std::array<bool, cardbuf::TrendModel::Columns>& has, double& lo, double& hi) {
        bool any = false;
        for (int c = 0; c < cardbuf::TrendModel::Columns; ++c) {
            if (!shown_[size_t(c)] || !has[size_t(c)])
                continue;
            lo = any ? std::min(lo, double(least[size_t(c)])) : least[size_t(c)];
            hi = any ? std::max(hi, double(most[size_t(c)])) : most[size_t(c)];
            any = true;
        }
        return any;
    };
    const cardbuf::TrendModel::Range& whole = view_.CardWhole;
    const cardbuf::TrendModel::Range& card = view_.CardAll;
    const bool everyLine = CurrentScale() == EveryLine;
    double lo = 0, hi = 0;
    const bool any = everyLine ? over(view_.Min, view_.Max, view_.Has, lo, hi)
                               : over(whole.Min, whole.Max, whole.Has, lo, hi) ||
                                     over(card.Min, card.Max, card.Has, lo, hi) ||
                                     over(view_.Min, view_.Max, view_.Has, lo, hi);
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
    // A value of the current card that the scale leaves out is said, not
    // hidden.
    double cardLo = 0, cardHi = 0;
    const bool beyond = !everyLine && over(card.Min, card.Max, card.Has, cardLo, cardHi) &&
                        (cardLo < min || cardHi > max);

    QString title;
    if (lastCount_ >= 0)
        title = tr("Card %1, %n bytes", nullptr, lastCount_).arg(lastCard_);
    if (lastCrc_ == cardbuf::ReplyCrc::Bad)
        title += tr(", CRC bad");
    if (beyond)
        title += tr("  (a garbled reply beyond the scale)");
    if (view_.Joined)
        title += tr("  (the shortest gaps drawn joined)");
    if (view_.Dropped)
        title += tr("  (the oldest lines left out)");
    if (title.isEmpty())
        title = " ";
    if (chart_->title() != title)
        chart_->setTitle(title);
}

void TrendWindow::LayOutMarks()
{
    markLabels_.clear();
    const QRectF plot = chart_->plotArea();
    const double from = view_.From, to = view_.To;
    if (plot.width() > 0 && to > from) {
        const QFont font = chart_->legend()->font();
        const QFontMetricsF fm(font);
        const double height = fm.height() + 2;
        std::vector<std::pair<double, double>> spans;
        for (const cardbuf::TrendModel::Mark& m : view_.Marks) {
            if (m.T < from || m.T > to)
                continue;
            const double x = std::round(plot.left() + (m.T - from) / (to - from) * plot.width());
            const QString text = tr("card %1").arg(m.Card);
            const double width = std::ceil(fm.horizontalAdvance(text)) + 6;
            // To the right of its line, or to the left where the plot ends.
            const double left = x + 2 + width <= plot.right() ? x + 2 : x - 2 - width;
            spans.emplace_back(left, left + width);
            markLabels_.push_back({m.T, m.Card, x, text, false, QRectF()});
        }
        const std::vector<int> rows = cardbuf::PlaceLabels(spans, LabelRows, 4);
        for (size_t i = 0; i < markLabels_.size(); ++i) {
            if (rows[i] < 0)
                continue;
            markLabels_[i].Labelled = true;
            markLabels_[i].Box = QRectF(spans[i].first, plot.top() + 2 + rows[i] * (height + 2),
                                        spans[i].second - spans[i].first, height);
        }
        marks_->Set(markLabels_, font);
    } else {
        marks_->Set({}, QFont());
    }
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
        stopNote_ = tr("Recording stopped when the trend window was closed");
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
