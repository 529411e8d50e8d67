// cardbuf's trend: a window of its own beside the program's, drawing the
// sixteen values of the polled card over time, and recording the ticks to a
// CSV file. It only listens to the form's ticks; it never talks to the line
// and leaves the form's controls, texts and timing as they are.
#pragma once

#include "tick_record.h"
#include "trend_model.h"

#include <QCoreApplication>
#include <QPen>
#include <QRectF>
#include <QWidget>

#include <array>
#include <map>
#include <utility>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace cardbuf {

class TForm1;
class TrendLegend;
class TrendMarks;

class TrendWindow : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(TrendWindow)

public:
    static constexpr std::array<int, 4> SpanMinutes{1, 5, 15, 60};
    // The first look: a minute, so that the first ticks already fill a
    // good part of the plot.
    static constexpr int DefaultSpan = 1;
    // Lines drawn per column at most: each is a series of the chart, and a
    // chart slows down with many hundreds of them.
    static constexpr int MaxLines = 48;
    // Rows of card-change labels at the top of the plot.
    static constexpr int LabelRows = 3;
    // What the value axis follows: the current card's lines in view (whole
    // replies with a good CRC where there are any, so that one garbled
    // reply's spike does not squash the rest), or every line in view.
    enum Scale { CurrentCard, EveryLine };

    // A top-level window owned by owner (it goes when owner goes); time 0
    // of its time axis is origin.
    explicit TrendWindow(QWidget* owner,
                         cardbuf::TrendModel::Clock::time_point origin = cardbuf::TrendModel::Clock::now());
    ~TrendWindow() override;

    // From the form.
    void Tick(const cardbuf::TickSample& s);
    void Stopped();

    // Recording without the file dialog; false when the file cannot be
    // written (the status line says why).
    bool StartRecording(const QString& path);
    void StopRecording();
    bool Recording() const { return recorder_.Recording(); }
    QString RecordStatus() const;

    void SetSpan(int minutes);
    int Span() const;
    void SetScale(Scale scale);
    Scale CurrentScale() const;

    // A card change as the plot shows it: a dashed line at X across the
    // plot, and its label in Box when there was room for one.
    struct MarkLabel {
        double T;
        int32_t Card;
        double X;
        QString Text;
        bool Labelled;
        QRectF Box;
    };
    const std::vector<MarkLabel>& MarkLabels() const { return markLabels_; }

    // Draws the chart from the model now (otherwise it is drawn once the
    // events of a tick have run).
    void Redraw();

    const cardbuf::TrendModel& Model() const { return model_; }
    const cardbuf::TrendModel::View& LastView() const { return view_; }
    QChart* Chart() const { return chart_; }
    QChartView* ChartView() const { return chartView_; }
    // The series that draw column c (1..16), one per line.
    const std::vector<QLineSeries*>& ColumnSeries(int c) const { return series_[size_t(c - 1)]; }
    bool ColumnShown(int c) const { return shown_[size_t(c - 1)]; }
    void SetColumnShown(int c, bool on);
    // The pen of column c's lines (1..16): its colour, and dashes for 9 to 16.
    static QPen ColumnPen(int c, double alpha = 1.0);
    // The legend beside the plot: for each column a sample of its line, long
    // and thick enough to tell dashes from a solid line, and its number; a
    // click on an entry switches the column off and on.
    QWidget* Legend() const;
    // Where column c's sample is drawn in the legend, and its whole entry.
    QRect LegendSample(int c) const;
    QRect LegendEntry(int c) const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void RecordClicked();
    void ScheduleRedraw();
    void ShowRecordState();
    QLineSeries* SeriesFor(int column, size_t line);
    void LayOutMarks();
    QString LinesText(long lines) const;

    cardbuf::TrendModel model_;
    cardbuf::TickRecorder recorder_;
    cardbuf::TrendModel::View view_;
    QString stopNote_;  // why the last recording ended, when it did not end by the button
    bool redrawDue_ = false;
    std::map<uint32_t, size_t> slots_;                // a line's series, by its key
    std::vector<MarkLabel> markLabels_;
    int lastCard_ = 0;
    int lastCount_ = -1;
    cardbuf::ReplyCrc lastCrc_ = cardbuf::ReplyCrc::Unknown;

    QChart* chart_;
    QChartView* chartView_;
    QValueAxis* timeAxis_;
    QValueAxis* valueAxis_;
    TrendMarks* marks_;
    TrendLegend* legend_;
    QComboBox* span_;
    QComboBox* scale_;
    QPushButton* record_;
    QLabel* status_;
    std::array<std::vector<QLineSeries*>, cardbuf::TrendModel::Columns> series_;
    std::array<bool, cardbuf::TrendModel::Columns> shown_;
};

// Opens the form's trend window (made and hooked to the form's ticks the
// first time), beside the form.
TrendWindow* ShowTrend(TForm1& form);

}  // namespace cardbuf
