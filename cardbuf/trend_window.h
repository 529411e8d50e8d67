// cardbuf's trend: a window of its own beside the program's, drawing the
// sixteen values of the polled card over time, and recording the ticks to a
// CSV file. It only listens to the form's ticks; it never talks to the line
// and leaves the form's controls, texts and timing as they are.
#pragma once

#include "tick_record.h"
#include "trend_model.h"

#include <QWidget>

#include <array>
#include <map>
#include <utility>
#include <vector>

class QCategoryAxis;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLegendMarker;
class QLineSeries;
class QPushButton;
class QValueAxis;
class TForm1;

class TrendWindow : public QWidget {
public:
    static constexpr std::array<int, 4> SpanMinutes{1, 5, 15, 60};
    static constexpr int DefaultSpan = 5;
    // Lines drawn per column at most: each is a series of the chart, and a
    // chart slows down with many hundreds of them.
    static constexpr int MaxLines = 48;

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

    // Draws the chart from the model now (otherwise it is drawn once the
    // events of a tick have run).
    void Redraw();

    const cardbuf::TrendModel& Model() const { return model_; }
    const cardbuf::TrendModel::View& LastView() const { return view_; }
    QChart* Chart() const { return chart_; }
    QChartView* ChartView() const { return chartView_; }
    // The series that draw column c (1..16), one per line; the first carries
    // the column's legend entry.
    const std::vector<QLineSeries*>& ColumnSeries(int c) const { return series_[size_t(c - 1)]; }
    bool ColumnShown(int c) const { return shown_[size_t(c - 1)]; }
    void SetColumnShown(int c, bool on);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void RecordClicked();
    void ScheduleRedraw();
    void ShowRecordState();
    void MarkerClicked(QLegendMarker* marker);
    QLineSeries* SeriesFor(int column, size_t line);

    cardbuf::TrendModel model_;
    cardbuf::TickRecorder recorder_;
    cardbuf::TrendModel::View view_;
    QString stopNote_;  // why the last recording ended, when it did not end by the button
    bool redrawDue_ = false;
    std::map<uint32_t, size_t> slots_;                // a line's series, by its key
    std::vector<std::pair<double, int32_t>> marks_;   // the card changes on the axis
    int lastCard_ = 0;
    int lastCount_ = -1;

    QChart* chart_;
    QChartView* chartView_;
    QValueAxis* timeAxis_;
    QValueAxis* valueAxis_;
    QCategoryAxis* cardAxis_;
    QComboBox* span_;
    QPushButton* record_;
    QLabel* status_;
    std::array<std::vector<QLineSeries*>, cardbuf::TrendModel::Columns> series_;
    std::array<bool, cardbuf::TrendModel::Columns> shown_;
};

// Opens the form's trend window (made and hooked to the form's ticks the
// first time), beside the form.
TrendWindow* ShowTrend(TForm1& form);
