// The event reader's window: port and speed, the probe that unlocks the
// command buttons, the terminal's clock and event counter, the event table,
// and saving that table to a text file.
#pragma once

#include "combo_box.h"
#include "form.h"
#include "label.h"
#include "reason_line.h"
#include "string_grid.h"
#include "link.h"

namespace velmar_event {

class TForm1 : public winlib::TForm {
public:
    // The program passes nothing; tests pass a copy of the profile with
    // shorter time-outs so that a silent line costs them little.
    explicit TForm1(const io6::LinkProfile& profile = io6::EventLinkProfile);
    ~TForm1() override;

    // The port, its buffers and NCom.
    io6::TComLink Link;
    int ComSpeed = 9600;
    int EventCount = 0;  // from the last event-count reply

    // Controls, under their designer names.
    winlib::TLabel* T;
    winlib::TComboBox* cci;
    winlib::TComboBox* ComboBox1;
    winlib::TLabel* Label10;
    winlib::TLabel* Label18;
    winlib::TLabel* Label13;
    QPushButton* Button15;
    QPushButton* Button4;
    QPushButton* Button16;
    QPushButton* Button27;
    QPushButton* Button26;
    QLineEdit* Edit1;
    QPushButton* Button28;
    QPushButton* Button1;
    QLineEdit* Edit2;
    winlib::TLabel* Label9;
    winlib::TLabel* Label11;
    winlib::TLabel* Label12;
    winlib::TLabel* Label8;
    winlib::TStringGrid* Dt;
    // Why the port would not open or the probe failed, in words from the
    // system and the link (the full text is also Label11's tooltip).
    winlib::TReasonLine* LinkReason;

    void FormActivate() override;
    void cciChange();
    void ComboBox1Change();
    void Button4Click();   // Connect
    void Button15Click();  // SetTime
    void Button16Click();  // ReadTime
    void Button26Click();  // CE
    void Button27Click();  // Res CE
    void Button28Click();  // Read Event
    void Button1Click();   // Save

private:
    void ShowReason(const QString& reason);
    void ReadEventCount();
};

}  // namespace velmar_event
