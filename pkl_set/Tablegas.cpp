/*
 * Builds a fixed-layout window for one gas sensor on a serial line and turns its clicks into calls
 * on Sensor, which talks through Link. The lists only store a port number and a speed;
 * Button1Click uses them to open the port. A search then runs inside its own click, reports
 * through callbacks and puts the address it finds into Edit18, from which Button3Click reads. The
 * write handlers share one pattern: take the number if there is one, ask first when the write
 * would be a broadcast, send, then show the outcome beside the button.
 */
#include "Tablegas.h"

#include <QPalette>

#include "application.h"
#include "device_maps.h"
#include "dialogs.h"
#include "form_tools.h"
#include "link_text.h"
#include "port_loss.h"
#include "port_tips.h"
#include "rtl.h"
#include "text.h"

namespace pkl {

namespace {

// The classic named colours, as RGB.
const QColor clMoneyGreen(192, 220, 192);
const QColor clSkyBlue(166, 202, 240);
const QColor clScrollBar(200, 200, 200);  // the system's scroll-bar colour in its default scheme
const QColor clYellow(255, 255, 0);
const QColor clMaroon(128, 0, 0);

// Position matters, not the text: ComPortChange takes index + 1 as the port number, so "Com3" at
// index 2 gives 3.
const QStringList kPorts{"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"};
const QStringList kSpeeds{"9600", "19200", "38400", "57600"};
// Runs parallel to kSpeeds: vbChange uses the list's index here, so both must keep the same order
// and length.
const int kSpeedValues[] = {9600, 19200, 38400, 57600};

// Changes one role in a copy of the widget's palette, so colours set earlier for other roles
// survive.
void Paint(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

// The parent owns the panel. A null name leaves the object unnamed, so a lookup by object name
// will not find it. Without the automatic fill, the Window colour set here would not be painted on
// a child widget.
QFrame* AddPanel(QWidget* parent, const char* name, const QColor& colour, int x, int y, int w, int h)
{
    auto* panel = new QFrame(parent);
    if (name)
        panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    Paint(panel, QPalette::Window, colour);
    panel->setGeometry(x, y, w, h);
    return panel;
}

// Sizes are in pixels because the layout is in pixels too. Leaving out the last argument also
// clears bold.
void PixelFont(QWidget* w, int px, bool bold = false)
{
    QFont f = w->font();
    f.setPixelSize(px);
    f.setBold(bold);
    w->setFont(f);
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

// Sensor is built on Link, which works because the header declares Link first: members are
// constructed in declaration order, whatever the order written here.
TForm1::TForm1(const io6::LinkProfile& profile) : TForm("ПКЛ"), Link(profile), Sensor(Link)
{
    QFont font("MS Sans Serif");
    font.setPixelSize(13);
    setFont(font);
    setAutoFillBackground(true);
    Paint(this, QPalette::Window, clMoneyGreen);
    SetOuterSize(416, 368);

    // Port panel, top left.
    Panel1 = AddPanel(this, "Panel1", clSkyBlue, 0, 0, 196, 92);
    ComPort = AddCombo("ComPort", kPorts, "Com1", 8, 8, 73, 21, [this] { ComPortChange(); }, Panel1);
    Button1 = AddButton("Button1", "Открыть", 90, 6, 97, 25, [this] { Button1Click(); }, Panel1);
    vb = AddCombo("vb", kSpeeds, "9600", 8, 38, 73, 21, [this] { vbChange(); }, Panel1);
    Label1 = AddLabel("Label1", "", 90, 40, Panel1);
    Label2 = AddLabel("Label2", "", 90, 64, Panel1);

    // Search panel, top right.
    SearchPanel = AddPanel(this, nullptr, clScrollBar, 200, 0, 200, 92);
    Label3 = AddLabel("Label3", "ID:", 8, 12, SearchPanel);
    Edit2 = AddEdit("Edit2", "1", 32, 9, 40, 21, SearchPanel);
    Edit2->setStyleSheet("QLineEdit { border: 1px solid black; background: white; }");
    Button4 = AddButton("Button4", "Поиск", 80, 7, 60, 25, [this] { Button4Click(); }, SearchPanel);
    Button6 = AddButton("Button6", "Стоп", 144, 7, 50, 25, [this] { Button6Click(); }, SearchPanel);
    Edit18 = AddEdit("Edit18", "", 32, 43, 40, 21, SearchPanel);
    // The palette is enough here because this field has no style sheet; one with a background,
    // like that of Edit2, would override the colour.
    Paint(Edit18, QPalette::Base, clYellow);
    Button3 = AddButton("Button3", "Чтение", 80, 41, 60, 25, [this] { Button3Click(); }, SearchPanel);

    Label12 = AddLabel("Label12", "", 8, 98);
    Label20 = AddLabel("Label20", "", 8, 116);
    PixelFont(Label20, 16, true);
    Paint(Label20, QPalette::WindowText, clMaroon);
    Label20->SetCaption("Регистры:");

    // Register rows.
    const int x0 = 8, xv = 150, xb = 280, xm = 360;
    // Top of a register row: row 0 is at 140 and row 6 at 290, so its 21-pixel button ends at 311,
    // just above the reason line at 314. Captions sit 3 pixels lower to line up with the text in
    // the fields.
    auto rowY = [](int row) { return 140 + 25 * row; };
    Label4 = AddLabel("Label4", "1- ID, V", x0, rowY(0) + 3);
    Edit3 = AddFlatEdit("Edit3", xv, rowY(0), 60);
    Edit17 = AddFlatEdit("Edit17", xv + 64, rowY(0), 56);
    Button2 = AddButton("Button2", "Запись", xb, rowY(0), 70, 21, [this] { Button2Click(); });
    Label21 = AddLabel("Label21", "-", xm, rowY(0) + 3);

    Label5 = AddLabel("Label5", "2 - измеряемый газ", x0, rowY(1) + 3);
    Edit4 = AddFlatEdit("Edit4", xv, rowY(1), 90);
    Label22 = AddLabel("Label22", "-", xv + 96, rowY(1) + 3);

    Label6 = AddLabel("Label6", "2 - статус (мл.байт)", x0, rowY(2) + 3);
    Edit5 = AddFlatEdit("Edit5", xv, rowY(2), 90);

    Label7 = AddLabel("Label7", "3 - концентрация", x0, rowY(3) + 3);
    Edit6 = AddFlatEdit("Edit6", xv, rowY(3), 90);

    Label8 = AddLabel("Label8", "4 - порог 1", x0, rowY(4) + 3);
    Edit7 = AddFlatEdit("Edit7", xv, rowY(4), 60);
    Button5 = AddButton("Button5", "Запись", xb, rowY(4), 70, 21, [this] { Button5Click(); });
    Label23 = AddLabel("Label23", "-", xm, rowY(4) + 3);

    Label9 = AddLabel("Label9", "4 - порог 2", x0, rowY(5) + 3);
    Edit8 = AddFlatEdit("Edit8", xv, rowY(5), 60);
    Button7 = AddButton("Button7", "Запись", xb, rowY(5), 70, 21, [this] { Button7Click(); });
    Label10 = AddLabel("Label10", "-", xm, rowY(5) + 3);

    Button8 = AddButton("Button8", "Уст.0", xb, rowY(6), 70, 21, [this] { Button8Click(); });
    Label17 = AddLabel("Label17", "-", xm, rowY(6) + 3);

    Label19 = AddLabel("Label19", "", 0, 0);
    PixelFont(Label19, 11);
    Label19->SetCaption("вер.1.07");
    // Places the label by its right edge (394) and bottom (327), so the font and caption must be
    // set before its size is read.
    Label19->move(400 - 6 - Label19->width(), 329 - 2 - Label19->height());

    // The line under the register rows, up to the version: a longer reason
    // ends in "…" and is whole in the tooltip and a click away.
    PortError = new winlib::TReasonLine(this);
    PortError->setObjectName("PortError");
    PixelFont(PortError, 11);
    // The width runs from the left margin to 8 pixels short of the version label, so that label
    // must already be in its final place.
    PortError->setGeometry(x0, 314, Label19->x() - 8 - x0, 329 - 314);
    winlib::AttachTools(
        *this, Link,
        {.Protocol = linemon::Protocol::ModbusMaster(&linemon::SensorLineMap()),
         .PortList = ComPort,
         .Speed = [this] { return int(ComSpeed); },
         .ShowReason = [this](const QString& text) { ShowWhy(text); },
         .AfterBack =
             [this] {
                 // Reading the flag also clears it, so the notice about a cut search is given
                 // once; with no cut search the text is empty.
                 const bool cut = searchCut_;
                 searchCut_ = false;
                 return cut ? QCoreApplication::translate("pkl_set",
                                                          "The search that was cut is not resumed: start it again.")
                            : QString();
             }});
}

TForm1::~TForm1()
{
    // The base class closes the window, and the focus leaving an editable
    // list makes it report a choice: no handler of ours may run by then.
    ComPort->OnChange = nullptr;
    vb->OnChange = nullptr;
}

QLineEdit* TForm1::AddFlatEdit(const char* name, int x, int y, int w)
{
    QLineEdit* e = AddEdit(name, "", x, y, w, 21);
    e->setStyleSheet("QLineEdit { border: 1px solid black; background: white; }");
    return e;
}

void TForm1::Mark(winlib::TLabel* label, bool accepted)
{
    // A broadcast is never answered: "-" would read as a write that failed
    // when every sensor on the line took it.
    const bool toAll = !accepted && Sensor.LastWriteBroadcast;
    // Three outcomes: accepted, sent to everyone, or not accepted. The tooltip is set each time,
    // so an earlier broadcast's explanation does not linger on a later result.
    label->SetCaption(accepted ? "!" : toAll ? "всем" : "-");
    label->setToolTip(toAll ? "Запись по адресу 0 приняли все датчики линии; ответа на неё не бывает." : "");
}

bool TForm1::WriteToAllConfirmed()
{
    // The question appears only when the write would be a broadcast; otherwise this returns true
    // without a dialog.
    return !Sensor.Broadcast() ||
           winlib::WarningOkCancel(this, "Датчик ещё не найден: запись уйдёт по адресу 0, который принимают "
                                         "все датчики линии, и ни один не ответит. Записать во все?");
}

void TForm1::FormActivate()
{
    // The same values as the captions the two lists start with, Com1 and 9600.
    Link.NCom = 1;
    ComSpeed = 9600;
}

void TForm1::FormClose()
{
    // Closing the window ends the program, also in the middle of a search.
    Sensor.StopSearch();
}

void TForm1::ComPortChange()
{
    const int i = ComPort->ItemIndex();
    // An index of -1, meaning nothing chosen, leaves the port number as it was.
    if (i >= 0 && i < 8)
        Link.NCom = i + 1;
}

void TForm1::vbChange()
{
    const int i = vb->ItemIndex();
    // The new speed reaches the port at the next Button1Click, which passes it to OpenCom; index 1
    // gives 19200.
    if (i >= 0 && i < 4)
        ComSpeed = kSpeedValues[i];
}

void TForm1::Button1Click()
{
    // Done before the open, so the tooltips are current whether or not it succeeds.
    winlib::RefreshPortTips(ComPort);
    if (Link.OpenCom(2048, 2048, ComSpeed)) {
        Label1->SetCaption("Com: " + QString::number(Link.NCom));
        Label2->SetCaption("VB: " + QString::number(ComSpeed));
        Label1->setToolTip({});
        ShowWhy({});
    } else {
        // The demo compares against this exact caption to tell a failed open.
        Label1->SetCaption("ErrOpenCom");
        Label1->setToolTip(winlib::LinkText(Link.LastError()));
        ShowWhy(winlib::LinkText(Link.LastError()));
    }
}

void TForm1::ShowWhy(const QString& why)
{
    PortError->SetReason(why);
}

void TForm1::Button3Click()
{
    winlib::ProcessMessages();
    Label21->SetCaption("-");
    Label23->SetCaption("-");
    const int32_t address = rtl::StrToInt(winlib::S(Edit18->text()));
    const pkl::SensorRead r = Sensor.ReadSensor(address);
    // A full reply counts 13 bytes: address, function, byte count, four registers of two bytes and
    // a two-byte checksum (3 + 8 + 2).
    Label12->SetCaption(QString::number(r.Count));
    Edit3->setText(Q(r.Texts.Id));
    Edit17->setText(Q(r.Texts.Speed));
    Label22->SetCaption(Q(r.Texts.GasCode));
    Edit4->setText(Q(r.Texts.Gas));
    Edit5->setText(Q(r.Texts.Status));
    Edit6->setText(Q(r.Texts.Concentration));
    Edit7->setText(Q(r.Texts.Threshold1));
    Edit8->setText(Q(r.Texts.Threshold2));
}

void TForm1::Button4Click()
{
    pkl::SearchReports reports;
    // Search does not return until it ends, so this callback keeps the window responsive
    // meanwhile. It is also how a click on Button6 gets through to StopSearch; other handlers can
    // run at that point too.
    reports.ProcessEvents = [] { winlib::ProcessMessages(); };
    reports.ProbeCount = [this](int n) { Label12->SetCaption(QString::number(n)); };
    // Called before the address is probed, so the field shows the one coming next.
    reports.NextAddress = [this](int a) { Edit2->setText(QString::number(a)); };
    reports.Found = [this](int a) {
        Edit18->setText(QString::number(a));
        Label12->SetCaption("Найдено: 1");
    };
    // Sets the flag that the AfterBack callback later consumes, and adds the address to the link's
    // reason, for example "The search stopped at address 5."
    reports.Lost = [this](int a) {
        searchCut_ = true;
        ShowWhy(winlib::PortLostText(Link.LastError()) + " " +
                QCoreApplication::translate("pkl_set", "The search stopped at address %1.").arg(a));
    };
    Sensor.Search(reports);
}

void TForm1::Button6Click()
{
    Sensor.StopSearch();
}

void TForm1::Button2Click()
{
    // Converted before the question, so the number sent is the one in the field at the click.
    const int32_t id = rtl::StrToInt(winlib::S(Edit3->text()));
    if (!WriteToAllConfirmed())
        return;
    // The write finishes before Mark's body runs, so the LastWriteBroadcast that Mark reads
    // belongs to this write.
    Mark(Label21, Sensor.WriteIdentifier(id));
}

void TForm1::Button5Click()
{
    const int32_t value = rtl::StrToInt(winlib::S(Edit7->text()));
    if (!WriteToAllConfirmed())
        return;
    Mark(Label23, Sensor.WriteThreshold1(value));
}

void TForm1::Button7Click()
{
    const int32_t value = rtl::StrToInt(winlib::S(Edit8->text()));
    if (!WriteToAllConfirmed())
        return;
    Mark(Label10, Sensor.WriteThreshold2(value));
}

void TForm1::Button8Click()
{
    // There is no number to convert here, but setting zero can also go to every sensor, so it
    // needs the same consent.
    if (!WriteToAllConfirmed())
        return;
    Mark(Label17, Sensor.SetZero());
}

}  // namespace pkl
