/*
 * Builds a settings window in three areas, sends the request behind each button over one shared
 * Link, and uploads a gas table step by step from a timer. FormActivate locks the command buttons,
 * and Button4Click opens the port, probes the device and unlocks them. Button2Click fills table_,
 * Button5Click prepares it for the upload, and Timer1Timer then sends one step per tick until the
 * step switches the timer off or a send falls short. RateCode, ComSpeed and ModeByte carry choices
 * from one handler to a later one. Replies pass through the Link's receive buffer, so a handler
 * reads them before the next exchange.
 */
#include "Tablegas.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QPalette>
#include <QScopeGuard>

#include <cstring>

#include "commands.h"
#include "form_tools.h"
#include "link_text.h"
#include "port_loss.h"
#include "port_tips.h"
#include "rtl.h"
#include "terminal.h"
#include "text.h"
#include "upload.h"

namespace velmar_set {

using winlib::Q;
using winlib::S;

namespace {

// What the window adds to the program's own texts, in the user's language.
QString Tr(const char* text)
{
    // The context has to equal the one given to QT_TRANSLATE_NOOP at the callers, because the
    // lookup goes by context and text together. The callers mark their literals with that macro
    // since the translation tools can't see a literal behind this parameter.
    return QCoreApplication::translate("velmar_set", text);
}

const QColor Red(255, 0, 0);
const QColor Maroon(128, 0, 0);
const QColor Green(0, 128, 0);
const QColor DimRed(224, 160, 160);

// Works on a copy of the palette, so the widget's other roles keep their colours. Without a group
// argument setColor sets the role for active, inactive and disabled alike; Button5 needs them to
// differ and sets its palette itself.
void Paint(QWidget* w, QPalette::ColorRole role, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

// An invalid colour, such as QColor(), leaves the text colour as it is. The size is adjusted last,
// because it has to follow the larger bold font.
void Large(winlib::TLabel* l, int points, const QColor& color)
{
    QFont f = l->font();
    f.setPointSize(points);
    f.setBold(true);
    l->setFont(f);
    if (color.isValid())
        Paint(l, QPalette::WindowText, color);
    l->adjustSize();
}

// The client-area layout: three areas side by side.
constexpr int CpX = 8;      // CP column
// The CP column ends at 192 (PortError starts at 8 and is 184 wide), which leaves 14 pixels before
// the table. The table is 537 wide and ends at 743, 27 pixels before B7X.
constexpr int GridX = 206;  // table area
constexpr int B7X = 770;    // B7 column
constexpr int ButtonH = 25;
constexpr int EditH = 21;

}  // namespace

TForm1::TForm1(const io6::LinkProfile& profile) : TForm("Orvel/KR-TSM Setting"), Link(profile)
{
    SetOuterSize(935, 554);
    BuildCpColumn();
    BuildTableArea();
    BuildB7Column();
    // Comes after the three Build calls because it is handed cci, which BuildCpColumn creates.
    // Speed is a callback, so a rate chosen later is the one it returns.
    winlib::AttachTools(*this, Link,
                        {.Protocol = linemon::Protocol::Terminal(Commands),
                         .PortList = cci,
                         .Speed = [this] { return int(ComSpeed); },
                         .ShowReason = [this](const QString& text) { ShowWhy(S(text)); },
                         .AfterBack =
                             [this] {
                                 // An upload is never resumed in the middle.
                                 const bool cut = uploadCut_;
                                 // Cleared once copied, so one cut upload gives the restart
                                 // message once and a later return of the port stays silent.
                                 uploadCut_ = false;
                                 return cut ? Tr(QT_TRANSLATE_NOOP(
                                                  "velmar_set",
                                                  "The upload that was cut is not resumed: start it again."))
                                            : QString();
                             }});
}

TForm1::~TForm1()
{
    // The lists may still report a change while their parent is torn down
    // (an edit box losing the focus); by then this window is gone.
    cci->OnChange = nullptr;
    ComboBox1->OnChange = nullptr;
    // The timer is stopped and its handler removed here, since a tick must not reach this window
    // once its own members are gone.
    Timer1->SetEnabled(false);
    Timer1->OnTimer = nullptr;
}

void TForm1::BuildCpColumn()
{
    // Two sub-columns 84 pixels apart: a button 77 wide in the first leaves a gap of 7 before the
    // second.
    const int x = CpX, x2 = CpX + 84;
    Label15 = AddLabel("Label15", "CP", x + 60, 2);
    Large(Label15, 14, Red);

    QStringList ports;
    // Entry i of the list is port i + 1; cciChange relies on this order and on there being eight
    // entries.
    for (int i = 1; i <= 8; ++i)
        ports << QString("Com%1").arg(i);
    cci = AddCombo("cci", ports, "Com1", x, 32, 73, EditH, [this] { cciChange(); });
    QStringList rates;
    // The entries keep the order of RateItems, because ComboBox1Change uses the list index
    // directly as an index into it.
    for (const auto& r : RateItems)
        rates << r.Text;
    ComboBox1 = AddCombo("ComboBox1", rates, "9600", x2, 32, 73, EditH, [this] { ComboBox1Change(); });
    Label10 = AddLabel("Label10", "Com:", x, 58);
    Label18 = AddLabel("Label18", "V", x + 60, 58);
    Label13 = AddLabel("Label13", "L", x + 124, 58);

    Button29 = AddButton("Button29", "Write V232", x, 76, 77, ButtonH, [this] { Button29Click(); });
    Button4 = AddButton("Button4", "Connect", x2, 76, 77, ButtonH, [this] { Button4Click(); });

    Label16 = AddLabel("Label16", "ver.", x, 111);
    Edit9 = AddEdit("Edit9", "1", x + 28, 108, 33, EditH);
    Label17 = AddLabel("Label17", "Ngaz=", x2, 111);
    Button2 = AddButton("Button2", "ReadFile", x, 134, 77, ButtonH, [this] { Button2Click(); });
    Button5 = AddButton("Button5", "send->T", x2, 134, 77, ButtonH, [this] { Button5Click(); });
    // Red while it can be pressed, a dimmed red while it is disabled.
    {
        // Active and Inactive are set alike so that the text stays red when the window loses the
        // focus.
        QPalette p = Button5->palette();
        p.setColor(QPalette::Active, QPalette::ButtonText, Red);
        p.setColor(QPalette::Inactive, QPalette::ButtonText, Red);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, DimRed);
        Button5->setPalette(p);
    }

    Label5 = AddLabel("Label5", "Adr ModBus", x, 171);
    Edit4 = AddEdit("Edit4", "1", x2, 168, 41, EditH);
    Button3 = AddButton("Button3", "Adr -> ", x, 194, 77, ButtonH, [this] { Button3Click(); });
    Button9 = AddButton("Button9", "Read Adr", x2, 194, 77, ButtonH, [this] { Button9Click(); });
    Label3 = AddLabel("Label3", "A", x, 223);

    Button27 = AddButton("Button27", "Res CE", x, 242, 77, ButtonH, [this] { Button27Click(); });
    Button26 = AddButton("Button26", "CE", x2, 242, 41, ButtonH, [this] { Button26Click(); });
    Label4 = AddLabel("Label4", "C", x2 + 48, 247);

    Label1 = AddLabel("Label1", "ngas", x, 276);
    Large(Label1, 12, Maroon);

    Orvel = AddRadio("Orvel", "Orvel", x, 306, 60, 21, [this] { OrvelClick(); });
    TsM = AddRadio("TsM", "TsM", x + 64, 306, 52, 21, [this] { TsMClick(); });
    Button1 = AddButton("Button1", ">", x2 + 44, 304, 33, ButtonH, [this] { Button1Click(); });

    Label20 = AddLabel("Label20", "Th", x, 336);
    Large(Label20, 12, Green);

    Button15 = AddButton("Button15", "SetTime", x, 368, 77, ButtonH, [this] { Button15Click(); });

    Label12 = AddLabel("Label12", "nb", x, 402);
    Label11 = AddLabel("Label11", "Er", x, 420);
    // Four lines above the version; a longer reason ends in "…" and is
    // whole in the tooltip and a click away.
    PortError = new winlib::TReasonLine(this);
    PortError->setObjectName("PortError");
    // The bottom edge is at 438 + 52 = 490, just above Label8 at 494. A taller line would cover
    // the version.
    PortError->setGeometry(x, 438, 184, 52);
    Paint(PortError, QPalette::WindowText, Red);
    Label8 = AddLabel("Label8", "ver.1.93 (03-11-16)", x, 494);
}

void TForm1::BuildTableArea()
{
    T = AddLabel("T", " Config Table", GridX + 190, 2);
    Large(T, 14, QColor());
    Dt = AddGrid("Dt", ColCount, 27, 1, GridX, 32, 537, 438);
    // The ten widths add up to 533, within the grid's 537. To stay inside, a wider column has to
    // take its pixels from another one or the grid has to grow.
    Dt->SetColWidths({37, 64, 58, 55, 52, 53, 54, 54, 54, 52});
    Dt->SetDefaultRowHeight(16);
    Dt->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Created stopped; Button5Click starts it once the table is ready to go out.
    Timer1 = AddTimer("Timer1", UploadIntervalMs, false, [this] { Timer1Timer(); });
    // The upload's pace is what the terminal sees: keep the ticks to the millisecond.
    Timer1->setTimerType(Qt::PreciseTimer);
}

void TForm1::BuildB7Column()
{
    // Edit15 is shared by the four buttons 4, 20, Th(1) and Th(2), so each read replaces the last.
    // Edit16 and Edit17 serve both ways: a read fills them, and the ">" beside them sends what
    // they hold. The delays are typed into Edit11 to Edit13 but read back into Edit14, so a read
    // doesn't overwrite the values about to be sent.
    const int x = B7X;
    Label2 = AddLabel("Label2", "B7", x + 50, 2);
    Large(Label2, 14, Red);

    Button14 = AddButton("Button14", "Ver", x, 32, 49, ButtonH, [this] { Button14Click(); });
    Label19 = AddLabel("Label19", "Ver", x + 58, 37);
    Button7 = AddButton("Button7", "Def 4-20 -> B7", x, 64, 105, ButtonH, [this] { Button7Click(); });
    Button10 = AddButton("Button10", "4", x, 96, 33, ButtonH, [this] { Button10Click(); });
    Button11 = AddButton("Button11", "20", x + 38, 96, 33, ButtonH, [this] { Button11Click(); });
    Button12 = AddButton("Button12", "Th(1)", x, 126, 49, ButtonH, [this] { Button12Click(); });
    Button13 = AddButton("Button13", "Th(2)", x + 56, 126, 49, ButtonH, [this] { Button13Click(); });
    Edit15 = AddEdit("Edit15", "", x, 156, 137, EditH);

    Button20 = AddButton("Button20", "3d", x, 188, 41, ButtonH, [this] { Button20Click(); });
    Edit17 = AddEdit("Edit17", "", x + 46, 190, 49, EditH);
    Button21 = AddButton("Button21", ">", x + 100, 188, 25, ButtonH, [this] { Button21Click(); });

    Label6 = AddLabel("Label6", "Del1", x, 222);
    Label7 = AddLabel("Label7", "Del2", x + 38, 222);
    Label14 = AddLabel("Label14", "Del3", x + 76, 222);
    Edit11 = AddEdit("Edit11", "5", x, 238, 33, EditH);
    Edit12 = AddEdit("Edit12", "5", x + 38, 238, 33, EditH);
    Edit13 = AddEdit("Edit13", "5", x + 76, 238, 33, EditH);
    Button6 = AddButton("Button6", ">", x + 114, 236, 25, ButtonH, [this] { Button6Click(); });
    Button8 = AddButton("Button8", "Read Del", x, 268, 73, ButtonH, [this] { Button8Click(); });
    Edit14 = AddEdit("Edit14", "", x, 298, 137, EditH);

    Button18 = AddButton("Button18", "Read TimeOut", x, 332, 89, ButtonH, [this] { Button18Click(); });
    Edit16 = AddEdit("Edit16", "0", x, 362, 57, EditH);
    Button19 = AddButton("Button19", ">", x + 62, 360, 25, ButtonH, [this] { Button19Click(); });
}

std::array<QPushButton*, 20> TForm1::CommandButtons() const
{
    // The buttons that wait for a successful probe. Connect and ReadFile are left out because they
    // must work without a link. The array size has to match the list: with too few entries the
    // rest would be null, and the loops that call setEnabled would dereference them.
    return {Button9,  Button3,  Button15, Button27, Button26, Button7,  Button6,  Button8,  Button10, Button11,
            Button12, Button13, Button18, Button19, Button14, Button20, Button21, Button29, Button1,  Button5};
}

// --- start-up, port and rate ------------------------------------------------------

void TForm1::FormActivate()
{
    // Row 0 holds the headings; ShowTable writes from row 1 on and leaves them alone.
    for (int c = 0; c < ColCount; ++c)
        Dt->SetCell(c, 0, ColumnHeads[size_t(c)]);
    table_.GasSent = 0;
    // Port 1 and 9600 agree with the entries the two lists are created with, Com1 and 9600.
    ComSpeed = 9600;
    Link.NCom = 1;
    table_.ThSent = 0;
    // Locked until Button4Click has had the expected answer from the device.
    for (auto* b : CommandButtons())
        b->setEnabled(false);
    Label18->SetCaption(Q(rtl::IntToStr(ComSpeed)));
    Timer1->SetEnabled(false);
}

void TForm1::cciChange()
{
    // Index 2, for instance, gives port 3. An index outside 0 to 7 keeps the earlier port, and the
    // label then shows that one again. The choice is only stored here; Button4Click opens the
    // port.
    const int i = cci->ItemIndex();
    if (i >= 0 && i <= 7)
        Link.NCom = i + 1;
    Label10->SetCaption(Q("Com: " + rtl::IntToStr(Link.NCom)));
}

void TForm1::ComboBox1Change()
{
    // One choice sets two values: RateCode is what Button29Click sends to the device, ComSpeed is
    // what Button4Click opens the port with. Neither is applied here, and an index out of range
    // keeps both as they were.
    const int i = ComboBox1->ItemIndex();
    if (i >= 0 && i < int(RateItems.size())) {
        RateCode = RateItems[size_t(i)].RateCode;
        ComSpeed = RateItems[size_t(i)].Baud;
    }
    Label18->SetCaption(Q(rtl::IntToStr(ComSpeed)));
}

void TForm1::Button4Click()
{
    winlib::RefreshPortTips(cci);
    // NCom and ComSpeed are taken up at this point, so a changed port or rate needs Connect to be
    // pressed again.
    if (!Link.OpenCom(2048, 2048, ComSpeed)) {
        Label11->SetCaption("Error open COM");
        ShowWhy(S(winlib::LinkText(Link.LastError())));
        return;
    }
    // The reason of an earlier failure is removed before the probe, which may set a new one.
    ShowWhy("");
    Label10->SetCaption(Q("Com: " + rtl::IntToStr(Link.NCom)));
    int n = 0;
    const io6::ProbeResult r = io6::Probe(Link, n);
    if (r == io6::ProbeResult::NoReply) {
        Label11->SetCaption("Соединение отсутствует...");
        ShowWhy(S(Tr(QT_TRANSLATE_NOOP("velmar_set", "%1: no answer to the probe")).arg(Q(Link.OpenDevice()))));
        return;
    }
    if (r == io6::ProbeResult::WrongDevice) {
        Label11->SetCaption("Error device (not 125)");
        ShowWhy(S(Tr(QT_TRANSLATE_NOOP("velmar_set", "%1: the answer began with byte %2"))
                      .arg(Q(Link.OpenDevice()))
                      .arg(Link.RxBuf[0])));
        return;
    }
    Label13->SetCaption("OK");
    ShowCount(n);
    // Reached only when the port opened and the probe reported neither a missing reply nor a wrong
    // device.
    for (auto* b : CommandButtons())
        b->setEnabled(true);
    Label11->SetCaption("");
    Orvel->setEnabled(true);
    TsM->setEnabled(true);
}

void TForm1::ShowWhy(const std::string& why)
{
    // The reason goes to two places, the red line and the tooltip of Label11, where the short
    // error captions appear. An empty string clears both, so old text can't outlive a new success.
    PortError->SetReason(Q(why));
    Label11->setToolTip(Q(why));
}

// --- the table file and its upload ------------------------------------------------

void TForm1::ShowTable()
{
    // Grid rows and Cells share the same index, and row 0 is skipped because it holds the
    // headings. The cells are kept in Windows-1251 and converted only for display.
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 0; c < ColCount; ++c)
            Dt->SetCell(c, r, Q(Win1251ToUtf8(table_.Cells[size_t(r)][size_t(c)])));
}

void TForm1::Button2Click()
{
    // Declared before the guard, whose lambda refers to it: locals are destroyed in reverse order,
    // so it still exists when the guard runs.
    LoadProgress progress;
    // What the load got to is shown even when it stops part-way.
    auto show = qScopeGuard([&] {
        // Without a single line taken, the caption and grid keep what they showed before.
        if (!progress.LinesTaken)
            return;
        Label17->SetCaption(Q("Ngaz=" + rtl::IntToStr(table_.NGas)));
        ShowTable();
    });
    // The guard above runs when this returns and also when it throws, so the part that did load is
    // displayed in both cases.
    LoadTable(table_, S(Edit9->text()), DecimalSeparator(), &progress);
}

void TForm1::Button5Click()
{
    // Rows after the fault of a failed load still hold the codes of an
    // earlier table: wrong alarm thresholds in the terminal.
    if (table_.Incomplete)
        throw rtl::Exception(S(Tr(QT_TRANSLATE_NOOP("velmar_set", "The table %1 did not load completely. Nothing is "
                                                                  "sent until ReadFile loads a table without an error."))
                                   .arg(Q(table_.FileName))));
    // Prepares the table before the timer is enabled, so the first tick finds its state ready.
    // Nothing is sent in this handler; the first step goes out one interval later.
    StartUpload(table_);
    Timer1->SetEnabled(true);
}

void TForm1::StopUpload(const char* label1, const std::string& why)
{
    // The timer is stopped first so that no further step follows. label1 arrives as an
    // untranslated literal and is translated here, while why must already be in the user's
    // language.
    Timer1->SetEnabled(false);
    // The labels of a stopped upload are the window's own words, not the terminal's.
    Label1->SetCaption(Tr(label1));
    ShowWhy(why);
}

void TForm1::Timer1Timer()
{
    // Checked on every tick, not just at the start: ReadFile stays enabled during an upload and
    // loads into the same table_, so a failed load can spoil the table between two steps.
    if (table_.Incomplete) {
        StopUpload(QT_TRANSLATE_NOOP("velmar_set", " Stopped!"),
                   S(Tr(QT_TRANSLATE_NOOP("velmar_set", "The upload stopped: the table %1 did not load completely."))
                         .arg(Q(table_.FileName))));
        return;
    }
    // Deciding and sending are separate: UploadStep works out the step from table_ alone, and
    // SendUploadStep puts it on the Link. The step's captions are shown only after it has left
    // whole.
    const StepOutcome step = UploadStep(table_);
    if (const StepSent sent = SendUploadStep(Link, step, table_); !sent.Whole) {
        const QString progress =
            Tr(QT_TRANSLATE_NOOP("velmar_set", "The upload stopped after %1 of %2 rows and %3 threshold records."))
                .arg(sent.Rows)
                .arg(table_.NGas)
                .arg(sent.Records);
        // Remembered for the AfterBack callback set in the constructor, which tells the user to
        // start again once the port returns. The other two causes leave it false.
        uploadCut_ = Link.PortLost();
        // The causes are tried in order: a lost port, then no port opened at all, and what remains
        // is a write that ended short. With 5 of 8 bytes out, for example, the last branch reports
        // both numbers.
        if (Link.PortLost())
            StopUpload(QT_TRANSLATE_NOOP("velmar_set", " Port lost!"),
                       S(winlib::PortLostText(Link.LastError()) + " " + progress));
        else if (!Link.Configured())
            StopUpload(QT_TRANSLATE_NOOP("velmar_set", " No port!"),
                       S(Tr(QT_TRANSLATE_NOOP("velmar_set", "No port is open (press Connect).")) + " " + progress));
        else
            StopUpload(QT_TRANSLATE_NOOP("velmar_set", " Not sent!"),
                       S(Tr(QT_TRANSLATE_NOOP("velmar_set", "Only %1 of %2 bytes left within the write time-out."))
                                 .arg(sent.Sent)
                                 .arg(sent.Wanted) +
                             " " + progress));
        return;
    }
    // A step without a text for a label leaves the earlier caption standing.
    if (step.Label1)
        Label1->SetCaption(Q(*step.Label1));
    if (step.Label20)
        Label20->SetCaption(Q(*step.Label20));
    // The normal end of an upload: the last step has been sent and its labels are already set when
    // the ticks stop.
    if (!step.TimerOn)
        Timer1->SetEnabled(false);
}

// --- parameter commands -----------------------------------------------------------

void TForm1::ShowCount(int n)
{
    Label12->SetCaption(Q(rtl::IntToStr(n)));
}

void TForm1::Button3Click()
{
    Send(Link, AddressRequest(S(Edit4->text())));
}

void TForm1::Button9Click()
{
    io6::Bytes reply;
    // Ask fills reply and returns the count shown in Label12. Button8Click sends the same
    // ReadBlock request but puts the answer into Edit14.
    ShowCount(Ask(Link, ReadBlock, reply));
    Label3->SetCaption(Q(FormatByteList(reply)));
}

void TForm1::Button29Click()
{
    // Sends the code of the rate, not ComSpeed. The port on this side isn't reopened here; that
    // takes Connect.
    Send(Link, RateRequest(RateCode));
}

void TForm1::Button15Click()
{
    // The time comes from this computer's local clock, read at the moment of the press.
    io6::SetClock(Link, io6::LocalNow());
}

void TForm1::Button26Click()
{
    io6::Bytes reply;
    ShowCount(io6::EventCount(Link, reply));
    Label4->SetCaption(Q(FormatByteList(reply)));
}

void TForm1::Button27Click()
{
    io6::ClearEvents(Link);
}

void TForm1::OrvelClick()
{
    // Stored before sending, so that Button1Click can send the same mode again without a new
    // choice.
    ModeByte = ModeOrvel;
    Send(Link, ModeRequest(ModeByte));
}

void TForm1::TsMClick()
{
    ModeByte = ModeTsM;
    Send(Link, ModeRequest(ModeByte));
}

void TForm1::Button1Click()
{
    // Repeats whichever mode was stored last by OrvelClick or TsMClick.
    Send(Link, ModeRequest(ModeByte));
}

void TForm1::Button14Click()
{
    io6::Bytes reply;
    ShowCount(Ask(Link, ReadVersion, reply));
    // Takes the version from the first byte of the shared receive buffer, not from reply, so no
    // other exchange may come between Ask and this line.
    Label19->SetCaption(Q(rtl::IntToStr(Link.RxBuf[0])));
}

void TForm1::Button7Click()
{
    Send(Link, LetterRequest(Default420));
}

void TForm1::Button10Click()
{
    io6::Bytes reply;
    ShowCount(Ask(Link, Read4, reply));
    // ReplyWords derives the number of words from the request, so Ask and ReplyWords must be given
    // the same constant. The three handlers after this one follow the same pattern.
    Edit15->setText(Q(FormatWordList(Link.RxBuf.data(), io6::ReplyWords(Read4))));
}

void TForm1::Button11Click()
{
    io6::Bytes reply;
    ShowCount(Ask(Link, Read20, reply));
    Edit15->setText(Q(FormatWordList(Link.RxBuf.data(), io6::ReplyWords(Read20))));
}

void TForm1::Button12Click()
{
    io6::Bytes reply;
    ShowCount(Ask(Link, ReadTh1, reply));
    Edit15->setText(Q(FormatWordList(Link.RxBuf.data(), io6::ReplyWords(ReadTh1))));
}

void TForm1::Button13Click()
{
    io6::Bytes reply;
    ShowCount(Ask(Link, ReadTh2, reply));
    Edit15->setText(Q(FormatWordList(Link.RxBuf.data(), io6::ReplyWords(ReadTh2))));
}

void TForm1::Button20Click()
{
    io6::Bytes reply;
    ShowCount(Ask(Link, Read3d, reply));
    // Only the first byte is shown. It lands in the box that Button21Click sends from, so a value
    // can be read, edited and written back.
    Edit17->setText(Q(rtl::IntToStr(Link.RxBuf[0])));
}

void TForm1::Button21Click()
{
    Send(Link, ThreeDRequest(S(Edit17->text())));
}

void TForm1::Button6Click()
{
    // The boxes are passed in the order Del1, Del2, Del3 of their labels; swapping two arguments
    // would swap the delays.
    Send(Link, DelaysRequest(S(Edit11->text()), S(Edit12->text()), S(Edit13->text())));
}

void TForm1::Button8Click()
{
    io6::Bytes reply;
    ShowCount(Ask(Link, ReadBlock, reply));
    Edit14->setText(Q(FormatByteList(reply)));
}

void TForm1::Button18Click()
{
    io6::Bytes reply;
    ShowCount(Ask(Link, ReadTimeOut, reply));
    // Replaces the text that Button19Click sends, so a value typed but not yet sent is lost on a
    // read.
    Edit16->setText(Q(FormatWordList(Link.RxBuf.data(), io6::ReplyWords(ReadTimeOut))));
}

void TForm1::Button19Click()
{
    Send(Link, TimeOutRequest(S(Edit16->text())));
}

}  // namespace velmar_set
