// The configuration tool's window: the CP column (port, rate, table file,
// upload, the terminal's own parameters), the gas table, and the B7 column
// (the B7 unit's parameters).
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <cstdint>
#include <string>

#include "link.h"
#include "table_file.h"
#include "combo_box.h"
#include "form.h"
#include "label.h"
#include "reason_line.h"
#include "string_grid.h"
#include "timer.h"

namespace velmar_set {

class TForm1 : public winlib::TForm {
public:
    // The program runs with its real link time-outs; tests pass a copy with
    // shorter ones where a silent line would make them slow.
    explicit TForm1(const io6::LinkProfile& profile = io6::SetLinkProfile);
    ~TForm1() override;

    // The port, its buffers and NCom.
    io6::TComLink Link;
    TableState& Table() { return table_; }

    // Program state.
    int32_t ComSpeed = 9600;
    int32_t RateCode = 0;
    uint8_t ModeByte = 0;

    // CP column.
    winlib::TLabel* Label15;
    winlib::TComboBox* cci;
    winlib::TComboBox* ComboBox1;
    winlib::TLabel* Label10;
    winlib::TLabel* Label18;
    winlib::TLabel* Label13;
    QPushButton* Button29;
    QPushButton* Button4;
    winlib::TLabel* Label16;
    QLineEdit* Edit9;
    winlib::TLabel* Label17;
    QPushButton* Button2;
    QPushButton* Button5;
    winlib::TLabel* Label5;
    QLineEdit* Edit4;
    QPushButton* Button3;
    QPushButton* Button9;
    winlib::TLabel* Label3;
    QPushButton* Button27;
    QPushButton* Button26;
    winlib::TLabel* Label4;
    winlib::TLabel* Label1;
    QRadioButton* Orvel;
    QRadioButton* TsM;
    QPushButton* Button1;
    winlib::TLabel* Label20;
    QPushButton* Button15;
    winlib::TLabel* Label12;
    winlib::TLabel* Label11;
    winlib::TReasonLine* PortError;  // why Connect failed (device and reason), under Label11
    winlib::TLabel* Label8;

    // Table area.
    winlib::TLabel* T;
    winlib::TStringGrid* Dt;
    winlib::TTimer* Timer1;

    // B7 column.
    winlib::TLabel* Label2;
    QPushButton* Button14;
    winlib::TLabel* Label19;
    QPushButton* Button7;
    QPushButton* Button10;
    QPushButton* Button11;
    QPushButton* Button12;
    QPushButton* Button13;
    QLineEdit* Edit15;
    QPushButton* Button20;
    QLineEdit* Edit17;
    QPushButton* Button21;
    winlib::TLabel* Label6;
    winlib::TLabel* Label7;
    winlib::TLabel* Label14;
    QLineEdit* Edit11;
    QLineEdit* Edit12;
    QLineEdit* Edit13;
    QPushButton* Button6;
    QPushButton* Button8;
    QLineEdit* Edit14;
    QPushButton* Button18;
    QLineEdit* Edit16;
    QPushButton* Button19;

    // The twenty buttons a good probe unlocks.
    std::array<QPushButton*, 20> CommandButtons() const;

    // Handlers.
    void cciChange();
    void ComboBox1Change();
    void Button4Click();   // Connect
    void Button2Click();   // ReadFile
    void Button5Click();   // send->T
    void Timer1Timer();
    void Button3Click();   // Adr ->
    void Button9Click();   // Read Adr
    void Button29Click();  // Write V232
    void Button15Click();  // SetTime
    void Button26Click();  // CE
    void Button27Click();  // Res CE
    void OrvelClick();
    void TsMClick();
    void Button1Click();   // > (mode)
    void Button14Click();  // Ver
    void Button7Click();   // Def 4-20 -> B7
    void Button10Click();  // 4
    void Button11Click();  // 20
    void Button12Click();  // Th(1)
    void Button13Click();  // Th(2)
    void Button20Click();  // 3d
    void Button21Click();  // > (3d)
    void Button6Click();   // > (delays)
    void Button8Click();   // Read Del
    void Button18Click();  // Read TimeOut
    void Button19Click();  // > (time-out)

protected:
    void FormActivate() override;

private:
    void BuildCpColumn();
    void BuildTableArea();
    void BuildB7Column();
    void ShowTable();
    void ShowCount(int n);
    void ShowWhy(const std::string& why);  // the details beside Label11
    void StopUpload(const char* label1, const std::string& why);

    TableState table_;
    bool uploadCut_ = false;  // the last upload stopped where the port was lost
};

}  // namespace velmar_set
