#include "trend_window.h"

#include "safe_file_text.h"
#include "velmar_main_420.h"
#include "placement.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace cardbuf {

namespace {

// Sixteen colours told apart on a white plot: each at least 4.5:1 against
// the white (as text must be to be read), none too dark to show its hue,
// and as far apart from one another as sixteen such colours go (20 or more
// by CIEDE2000). Columns 9 to 16 are dashed on top of that.
const QColor kColours[16] = {
    QColor(0x00, 0x44, 0x88), QColor(0xbb, 0x55, 0x11), QColor(0x00, 0x88, 0x00), QColor(0xdd, 0x11, 0x88),
    QColor(0x00, 0x77, 0x99), QColor(0x88, 0x00, 0x00), QColor(0x55, 0x00, 0xaa), QColor(0x77, 0x66, 0x00),
    QColor(0xbb, 0x00, 0xff), QColor(0x55, 0x44, 0x33), QColor(0x00, 0x44, 0x44), QColor(0x77, 0x66, 0x99),
    QColor(0x66, 0x77, 0x66), QColor(0x77, 0x22, 0x44), QColor(0x22, 0x44, 0x00), QColor(0x99, 0x66, 0x66),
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

// The legend beside the plot. The chart's own draws a line sample of a few
// pixels, too short to show a dash; here each column gets a sample 40
// pixels long and 3 thick, its dashes 9 pixels with gaps of 6.
class TrendLegend : public QWidget {
public:
    static constexpr int SampleLength = 40;
    static constexpr int SampleWidth = 3;

    TrendLegend(QWidget* parent, const std::array<bool, cardbuf::TrendModel::Columns>& shown,
                std::function<void(int column)> clicked)
        : QWidget(parent), shown_(shown), clicked_(std::move(clicked))
    {
        setObjectName("TrendLegend");
        // On white, as the plot is: the colours were chosen against it.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // A click on an entry switches its column.
        setCursor(Qt::PointingHandCursor);
    }
    int RowHeight() const { return std::max(fontMetrics().height(), SampleWidth) + 6; }
    int Top() const { return std::max(0, (height() - RowHeight() * cardbuf::TrendModel::Columns) / 2); }
    QRect Entry(int column) const { return QRect(0, Top() + column * RowHeight(), width(), RowHeight()); }
    QRect Sample(int column) const
    {
        const QRect e = Entry(column);
        return QRect(8, e.center().y() - SampleWidth / 2, SampleLength, SampleWidth);
    }
    QSize sizeHint() const override
    {
        return QSize(8 + SampleLength + 8 + fontMetrics().horizontalAdvance("16") + 10,
                     RowHeight() * cardbuf::TrendModel::Columns + 8);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int c = 0; c < cardbuf::TrendModel::Columns; ++c) {
            const bool on = shown_[size_t(c)];
            const QRect sample = Sample(c);
            QPen pen = TrendWindow::ColumnPen(c + 1, on ? 1.0 : 0.25);
            pen.setWidth(SampleWidth);
            pen.setCapStyle(Qt::FlatCap);
            if (c >= 8)
                pen.setDashPattern({3, 2});  // in pen widths: 9 pixels, gaps of 6
            p.setPen(pen);
            const int y = sample.center().y();
            p.drawLine(QPoint(sample.left(), y), QPoint(sample.left() + SampleLength, y));
            QColor label = palette().color(QPalette::WindowText);
            label.setAlphaF(on ? 1.0f : 0.4f);
            p.setPen(label);
            p.drawText(QRect(sample.right() + 8, Entry(c).top(), width(), RowHeight()),
                       Qt::AlignLeft | Qt::AlignVCenter, QString::number(c + 1));
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        for (int c = 0; c < cardbuf::TrendModel::Columns; ++c)
            if (Entry(c).contains(e->position().toPoint()))
                clicked_(c + 1);
    }

private:
    const std::array<bool, cardbuf::TrendModel::Columns>& shown_;
    std::function<void(int)> clicked_;
};

QPen TrendWindow::ColumnPen(int c, double alpha)
{
    QColor colour = kColours[c - 1];
    colour.setAlphaF(float(alpha));
    QPen pen(colour, 1);
    if (c > 8)
        pen.setDashPattern({6, 3});
    return pen;
}

TrendWindow::TrendWindow(QWidget* owner, cardbuf::TrendModel::Clock::time_point origin)
    : QWidget(owner, Qt::Window), model_(origin)
{
    setObjectName("Trend");
    setWindowTitle(tr("cardbuf: trend"));
    shown_.fill(true);

    chart_ = new QChart;
    chart_->setObjectName("TrendChart");
    chart_->setMargins(QMargins(4, 4, 4, 4));
    // The legend is a widget of its own beside the chart.
    chart_->legend()->hide();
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
    legend_ = new TrendLegend(this, shown_, [this](int c) { SetColumnShown(c, !ColumnShown(c)); });
    auto* plot = new QHBoxLayout;
    plot->setSpacing(0);
    plot->addWidget(chartView_, 1);
    plot->addWidget(legend_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addLayout(plot, 1);
    layout->addWidget(status_);

    connect(span_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
    connect(scale_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
    connect(record_, &QPushButton::clicked, this, [this] { RecordClicked(); });

    // A series a column from the start.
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
        s->setPen(ColumnPen(column + 1));
        s->setMarkerSize(4);
        chart_->addSeries(s);
        s->attachAxis(timeAxis_);
        s->attachAxis(valueAxis_);
        s->setVisible(shown_[size_t(column)]);
        pool.push_back(s);
    }
    return pool[line];
}

void TrendWindow::SetColumnShown(int c, bool on)
{
    const size_t i = size_t(c - 1);
    shown_[i] = on;
    for (QLineSeries* s : series_[i])
        s->setVisible(on);
    // The column's entry stays, dimmed, so that a click brings it back.
    legend_->update();
    Redraw();
}

QWidget* TrendWindow::Legend() const
{
    return legend_;
}

QRect TrendWindow::LegendSample(int c) const
{
    return legend_->Sample(c - 1);
}

QRect TrendWindow::LegendEntry(int c) const
{
    return legend_->Entry(c - 1);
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

}  // namespace cardbuf
