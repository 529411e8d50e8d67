// The window of pkl_set: port and speed, the address search, the sensor's
// register rows with their write buttons and marks.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include "link.h"
#include "sensor_protocol.h"
#include "combo_box.h"
#include "form.h"
#include "label.h"
#include "reason_line.h"

namespace pkl {

class TForm1 : public winlib::TForm {
public:
    // The program passes nothing and so runs with its own time-outs; tests
    // may pass shorter ones.
    explicit TForm1(const io6::LinkProfile& profile = io6::SensorLinkProfile);
    ~TForm1() override;

    io6::TComLink Link;      // NCom, TxBuf, RxBuf, DevAddr live here
    TSensorProtocol Sensor;  // SpeedCode, SearchOn
    int ComSpeed = 9600;

    // Port panel.
    QFrame* Panel1;
    winlib::TComboBox* ComPort;
    QPushButton* Button1;
    winlib::TComboBox* vb;
    winlib::TLabel* Label1;
    winlib::TLabel* Label2;
    // Search panel.
    QFrame* SearchPanel;
    winlib::TLabel* Label3;
    QLineEdit* Edit2;
    QLineEdit* Edit18;
    QPushButton* Button4;
    QPushButton* Button3;
    QPushButton* Button6;
    // Count, heading, version.
    winlib::TLabel* Label12;
    winlib::TLabel* Label20;
    winlib::TLabel* Label19;
    // Register rows.
    winlib::TLabel* Label4;
    QLineEdit* Edit3;
    QLineEdit* Edit17;
    QPushButton* Button2;
    winlib::TLabel* Label21;
    winlib::TLabel* Label5;
    QLineEdit* Edit4;
    winlib::TLabel* Label22;
    winlib::TLabel* Label6;
    QLineEdit* Edit5;
    winlib::TLabel* Label7;
    QLineEdit* Edit6;
    winlib::TLabel* Label8;
    QLineEdit* Edit7;
    QPushButton* Button5;
    winlib::TLabel* Label23;
    winlib::TLabel* Label9;
    QLineEdit* Edit8;
    QPushButton* Button7;
    winlib::TLabel* Label10;
    QPushButton* Button8;
    winlib::TLabel* Label17;
    // Why the port did not open, beside "ErrOpenCom".
    winlib::TReasonLine* PortError;

    void FormActivate() override;
    void FormClose() override;
    void ComPortChange();
    void vbChange();
    void Button1Click();
    void Button3Click();
    void Button4Click();
    void Button6Click();
    void Button2Click();
    void Button5Click();
    void Button7Click();
    void Button8Click();

private:
    QLineEdit* AddFlatEdit(const char* name, int x, int y, int w);
    void Mark(winlib::TLabel* label, bool accepted);
    // Before any search a write goes to every sensor on the line: OK to go on.
    bool WriteToAllConfirmed();
    void ShowWhy(const QString& why);  // the link's reason, under the register rows
    bool searchCut_ = false;  // the last search stopped where the port was lost
};

}  // namespace pkl
