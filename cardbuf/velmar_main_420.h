// cardbuf's window: port and speed, the terminal's Modbus address, the card
// identifiers into grid ID, and the one-second polling of one card's buffer
// into grid Dt.
#pragma once

#include <cstdint>
#include <functional>

#include "cards.h"
#include "link.h"
#include "tick_sample.h"
#include "combo_box.h"
#include "form.h"
#include "label.h"
#include "reason_line.h"
#include "string_grid.h"
#include "timer.h"

namespace cardbuf {

class TForm1 : public winlib::TForm {
public:
    explicit TForm1(const io6::LinkProfile& profile = io6::CardLinkProfile);

    // The port, its buffers, NCom and DevAddr.
    io6::TComLink Link;

    // Window state.
    int32_t ComSpeed = 9600;
    int32_t CardCount = 0;
    int32_t CardNo = 0;
    bool Polling = false;
    int32_t PollCount = 0;

    // Told of every tick that read, once the grid has its texts, and of Stop:
    // the trend window listens here. Unset, a tick is what it always was.
    std::function<void(const TickSample&)> OnTick;
    std::function<void()> OnStop;

    // Handlers, in the order the window wires them.
    void FormActivate() override;
    void FormClose() override;
    void CciChange();
    void ComboBox1Change();
    void Edit17Change();
    void Edit1Change();
    void Button4Click();  // Open
    void Button1Click();  // ReadID
    void Button2Click();  // Start
    void Button3Click();  // Stop
    void Timer1Timer();

    // The line under grid Dt where the window says what its own texts cannot.
    QString StatusText() const;

private:
    void SetStatus(const QString& text, const QString& detail = QString());

    bool tickSaid_ = false;  // the status line shows what a tick had to say

    winlib::TLabel* Label1;
    QLineEdit* Edit17;
    winlib::TComboBox* Cci;
    winlib::TComboBox* ComboBox1;
    winlib::TLabel* Label7;
    QPushButton* Button4;
    winlib::TLabel* Label3;
    winlib::TLabel* Label8;
    QLineEdit* Edit1;
    QPushButton* Button1;
    winlib::TStringGrid* ID;
    winlib::TLabel* Label5;
    QLineEdit* Edit2;
    QPushButton* Button2;
    QPushButton* Button3;
    winlib::TLabel* Label2;
    winlib::TLabel* Label6;
    winlib::TStringGrid* Dt;
    winlib::TLabel* Label11;
    winlib::TTimer* Timer1;
    winlib::TReasonLine* Status;
};

}  // namespace cardbuf
