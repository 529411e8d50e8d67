#include "Tablegas.h"

#include "dialogs.h"
#include "event_log.h"
#include "form_tools.h"
#include "link_text.h"
#include "port_tips.h"
#include "rtl.h"
#include "terminal.h"
#include "text.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>

namespace velmar_event {

using winlib::Q;
using winlib::S;

namespace {

const char* const NoConnection = "Соединение отсутствует...";
constexpr int ReasonWidth = 180;  // what the left column leaves beside the grid

}  // namespace

TForm1::TForm1(const io6::LinkProfile& profile) : TForm("Halvex"), Link(profile)
{
    T = AddLabel("T", "Halvex Event", 32, 16);
    {
        QFont f = T->font();
        f.setBold(true);
        f.setPixelSize(16);  // 12 points
        T->setFont(f);
        QPalette p = T->palette();
        p.setColor(QPalette::WindowText, QColor(0, 128, 0));
        T->setPalette(p);
        T->resize(137, 20);
    }
    cci = AddCombo("cci", {"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"}, "Com1", 32, 48, 73, 21,
                   [this] { cciChange(); });
    ComboBox1 = AddCombo("ComboBox1", {"1200", "2400", "4800", "9600", "19200"}, "9600", 120, 48, 65, 21,
                         [this] { ComboBox1Change(); });
    // The lists start on the items their texts name, so that focus leaving an
    // untouched list does not count as a choice (ItemIndex stays -1 all the same).
    cci->setCurrentIndex(0);
    ComboBox1->setCurrentIndex(3);
    Label10 = AddLabel("Label10", "Com:", 24, 80);
    Label18 = AddLabel("Label18", "V", 88, 80);
    Label13 = AddLabel("Label13", "L", 160, 80);
    Button15 = AddButton("Button15", "SetTime", 24, 104, 57, 25, [this] { Button15Click(); });
    Button4 = AddButton("Button4", "Connect", 120, 104, 65, 25, [this] { Button4Click(); });
    Button16 = AddButton("Button16", "ReadTime", 24, 144, 57, 25, [this] { Button16Click(); });
    Button27 = AddButton("Button27", "Res CE", 120, 144, 49, 25, [this] { Button27Click(); });
    Button26 = AddButton("Button26", "CE", 48, 184, 41, 25, [this] { Button26Click(); });
    Edit1 = AddEdit("Edit1", "", 120, 184, 41, 19);
    // Flat: a thin line in place of the sunken frame.
    Edit1->setStyleSheet("QLineEdit#Edit1 { border: 1px solid #808080; background: white; padding: 0px; }");
    Button28 = AddButton("Button28", "Read Event", 48, 224, 105, 25, [this] { Button28Click(); });
    {
        QFont f = Button28->font();
        f.setPixelSize(13);  // 10 points
        Button28->setFont(f);
    }
    // Between Read Event and Save, the one line the left column has free.
    LinkReason = new winlib::TReasonLine(this);
    LinkReason->setObjectName("LinkReason");
    LinkReason->setGeometry(24, 253, ReasonWidth, 16);
    {
        QFont f = LinkReason->font();
        f.setPixelSize(10);
        LinkReason->setFont(f);
        QPalette p = LinkReason->palette();
        p.setColor(QPalette::WindowText, QColor(128, 0, 0));
        LinkReason->setPalette(p);
    }
    Button1 = AddButton("Button1", "Save", 24, 272, 75, 25, [this] { Button1Click(); });
    Edit2 = AddEdit("Edit2", "1", 120, 272, 49, 21);
    Label9 = AddLabel("Label9", "Time:", 16, 312);
    Label11 = AddLabel("Label11", "Er", 24, 328);
    Label12 = AddLabel("Label12", "nb", 24, 344);
    Label8 = AddLabel("Label8", "ver.2.41", 16, 360);
    Dt = AddGrid("Dt", GridCols, GridRows, 1, 208, 24, 337, 345);
    Dt->SetColWidths({38, 101, 37, 63, 72});
    Dt->SetDefaultRowHeight(16);
    SetOuterSize(608, 418);
    // Whichever exchange finds the port lost (a dump, a clock read) says so in LinkReason.
    winlib::AttachTools(*this, Link,
                        {.Protocol = linemon::Protocol::Terminal(),
                         .PortList = cci,
                         .Speed = [this] { return int(ComSpeed); },
                         .ShowReason = [this](const QString& text) { ShowReason(text); }});
}

TForm1::~TForm1()
{
    // Focus leaving a list as the window goes away must run no handler on a
    // window that is half gone.
    cci->OnChange = nullptr;
    ComboBox1->OnChange = nullptr;
}

void TForm1::FormActivate()
{
    for (int c = 0; c < GridCols; ++c)
        Dt->SetCell(c, 0, Q(GridHeadings[size_t(c)]));
    ComSpeed = 9600;
    Link.NCom = 1;
    for (QPushButton* b : {Button15, Button16, Button27, Button26, Button28, Button1})
        b->setEnabled(false);
    Label18->SetCaption(QString::number(ComSpeed));
}

void TForm1::cciChange()
{
    const int i = cci->ItemIndex();
    if (i >= 0 && i <= 7)
        Link.NCom = i + 1;
    Label10->SetCaption("Com: " + QString::number(Link.NCom));
}

void TForm1::ComboBox1Change()
{
    static const int speeds[] = {1200, 2400, 4800, 9600, 19200};
    const int i = ComboBox1->ItemIndex();
    if (i >= 0 && i <= 4)
        ComSpeed = speeds[i];
    Label18->SetCaption(QString::number(ComSpeed));
}

void TForm1::ShowReason(const QString& reason)
{
    // The whole text where it fits; else the system's words without the
    // device in front, cut with "…" where they still do not. The tooltip
    // and a click give all of it.
    QString shown = reason;
    if (LinkReason->fontMetrics().horizontalAdvance(shown) > ReasonWidth && shown.contains(": "))
        shown = shown.mid(shown.indexOf(": ") + 2);
    LinkReason->SetReason(shown, reason);
    Label11->setToolTip(reason);
}

void TForm1::Button4Click()
{
    winlib::RefreshPortTips(cci);
    if (!Link.OpenCom(2048, 2048, ComSpeed)) {
        Label11->SetCaption("Error open COM");
        ShowReason(winlib::LinkText(Link.LastError()));
        return;
    }
    ShowReason({});
    Label10->SetCaption("Com: " + QString::number(Link.NCom));
    int n = 0;
    const io6::ProbeResult result = io6::Probe(Link, n);
    const QString device = Q(Link.OpenDevice().empty() ? Link.DeviceName(Link.NCom) : Link.OpenDevice());
    if (result == io6::ProbeResult::NoReply) {
        Label11->SetCaption(QString::fromUtf8(NoConnection));
        if (!Link.PortLost())  // a loss is said as it is found
            ShowReason(QCoreApplication::translate("velmar_event", "%1: no answer at %2 baud").arg(device).arg(ComSpeed));
        return;
    }
    if (result == io6::ProbeResult::Terminal) {
        Label13->SetCaption("OK");
        Label12->SetCaption(QString::number(n));
        for (QPushButton* b : {Button15, Button16, Button27, Button26, Button28, Button1})
            b->setEnabled(true);
        Label11->SetCaption("");
        return;
    }
    Label11->SetCaption("Error device (not 125)");
    ShowReason(QCoreApplication::translate("velmar_event", "%1: the answer begins with 0x%2, not 0x7D")
                   .arg(device)
                   .arg(QString::asprintf("%02X", Link.RxBuf[0])));
}

void TForm1::Button15Click()
{
    io6::SetClock(Link, io6::LocalNow());
}

void TForm1::Button16Click()
{
    const int n = io6::ReadClock(Link);
    Label12->SetCaption(QString::number(n));
    Label9->SetCaption(Q(io6::ClockText(Link.RxBuf.data())));
}

void TForm1::ReadEventCount()
{
    const int n = velmar_event::ReadEventCount(Link, EventCount);
    Label12->SetCaption(QString::number(n));
    Edit1->setText(QString::number(EventCount));
}

void TForm1::Button26Click()
{
    ReadEventCount();
}

void TForm1::Button27Click()
{
    if (!winlib::WarningOkCancel(this, " Clear Event ?"))
        return;
    io6::ClearEvents(Link);
    // Every event row, the last of a full log included: the terminal no longer has any of them.
    for (int row = 1; row < GridRows; ++row)
        for (int c = 0; c < GridCols; ++c)
            Dt->SetCell(c, row, QString());
}

void TForm1::Button28Click()
{
    const EventTable t = ReadEventTable(Link);
    EventCount = t.Count;
    Label12->SetCaption(QString::number(t.CountBytes));
    Edit1->setText(QString::number(EventCount));
    Label12->SetCaption(QString::number(t.DumpBytes));
    for (int k = 1; k <= EventCount; ++k)
        for (int c = 0; c < GridCols; ++c)
            Dt->SetCell(c, k, Q(t.Rows[size_t(k - 1)][size_t(c)]));
}

void TForm1::Button1Click()
{
    const std::string number = S(Edit2->text());
    if (const std::string problem = ExportNameProblem(number); !problem.empty())
        throw rtl::EInOutError(problem);
    std::vector<Cells> rows;
    for (int k = 1; k <= EventCount; ++k) {
        Cells row;
        for (int c = 0; c < GridCols; ++c)
            row[size_t(c)] = S(Dt->Cell(c, k));
        rows.push_back(row);
    }
    WriteFileReplacing(ExportName(number), ExportText(rows));
}

}  // namespace velmar_event
