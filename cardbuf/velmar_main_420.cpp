#include "velmar_main_420.h"

#include "device_maps.h"
#include "dialogs.h"
#include "form_tools.h"
#include "link_text.h"
#include "port_loss.h"
#include "port_tips.h"
#include "rtl.h"
#include "text.h"
#if CARDBUF_TREND
#include "trend_window.h"
#endif

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyledItemDelegate>

#include <array>
#include <vector>

namespace cardbuf {

using winlib::Q;
using winlib::S;

namespace {

constexpr std::array<int32_t, 7> kRates{1200, 2400, 4800, 9600, 19200, 38400, 57600};
constexpr int kGridCols = 17;
constexpr int kGridRows = 9;
constexpr int kColWidth = 35;
constexpr int kRowHeight = 18;

// Cells drawn as a classic string grid draws them: the text 2 pixels from
// the cell's left edge, clipped at its right edge, never shortened to "...".
class CellPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* view = opt.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
        painter->save();
        painter->setClipRect(opt.rect);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                              : QPalette::Text));
        painter->drawText(opt.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
};

// The widest text a buffer cell can hold must fit a 35-pixel column; the
// fonts on hand are wider than the designer's, so narrow the grid's font
// until it does.
QFont GridFont(const QFont& base)
{
    const QString widest = QString::fromStdString(cardbuf::BufferCellText(0xEFFF));  // " 61439"
    const int room = kColWidth - 3;
    QFont f = base;
    for (int stretch = 100; stretch >= 70; stretch -= 5) {
        f.setStretch(stretch);
        if (QFontMetrics(f).horizontalAdvance(widest) <= room)
            return f;
    }
    if (f.pixelSize() > 9)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

// What the window adds to the program's own texts, in the user's language.
QString Tr(const char* text)
{
    return QCoreApplication::translate("cardbuf", text);
}

}  // namespace

TForm1::TForm1(const io6::LinkProfile& profile) : TForm("cardbuf"), Link(profile)
{
    SetOuterSize(744, 521);

    Label1 = AddLabel("Label1", "IDterminal", 480, 32);
    Edit17 = AddEdit("Edit17", "1", 560, 24, 41, 21);
    Cci = AddCombo("Cci", {"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"}, "ComPort", 168, 24,
                   73, 21, [this] { CciChange(); });
    ComboBox1 = AddCombo("ComboBox1", {"1200", "2400", "4800", "9600", "19200", "38400", "57600"}, "9600", 264,
                         24, 65, 21, [this] { ComboBox1Change(); });
    Label7 = AddLabel("Label7", "V", 280, 56);
    Button4 = AddButton("Button4", "Open", 368, 24, 75, 25, [this] { Button4Click(); });
    Label3 = AddLabel("Label3", "Com", 368, 56);
    Label8 = AddLabel("Label8", "N(card):", 24, 120);
    Edit1 = AddEdit("Edit1", "1", 24, 144, 33, 21);
    Button1 = AddButton("Button1", "ReadID", 16, 176, 65, 25, [this] { Button1Click(); });
    ID = AddGrid("ID", kGridCols, kGridRows, 1, 96, 80, 625, 177);
    Label5 = AddLabel("Label5", "Card", 32, 296);
    Edit2 = AddEdit("Edit2", "1", 32, 320, 41, 21);
    Button2 = AddButton("Button2", "Start", 24, 352, 49, 25, [this] { Button2Click(); });
    Button3 = AddButton("Button3", "Stop", 24, 384, 49, 25, [this] { Button3Click(); });
    Label2 = AddLabel("Label2", "nb", 32, 424);
    Label6 = AddLabel("Label6", "Count:", 24, 456);
    Dt = AddGrid("Dt", kGridCols, kGridRows, 1, 96, 280, 625, 177);
    Label11 = AddLabel("Label11", "ver.1.07", 664, 464);

    for (winlib::TStringGrid* g : {ID, Dt}) {
        g->setFont(GridFont(font()));
        g->setItemDelegate(new CellPainter(g));
        g->SetColWidths(std::vector<int>(kGridCols, kColWidth));
        g->SetDefaultRowHeight(kRowHeight);
    }

    // Under grid Dt, left of the version: room the layout leaves free, for
    // what the fixed labels cannot say (why a port failed, a tick's error).
    Status = new winlib::TReasonLine(this);
    Status->setObjectName("Status");
    Status->setGeometry(96, 462, 560, 16);
    // The edits convert at every change of their text, typing included.
    connect(Edit17, &QLineEdit::textChanged, this, [this] { winlib::Guard(this, [this] { Edit17Change(); }); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { winlib::Guard(this, [this] { Edit1Change(); }); });

    // A precise timer keeps the polls one second apart; a tick that outlasts
    // the interval is followed by one more when the window is free, not a burst.
    Timer1 = AddTimer("Timer1", 1000, false, [this] { Timer1Timer(); });
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->SetEnabled(true);
    std::vector<winlib::ToolWindow> own;
#if CARDBUF_TREND
    // Ctrl+T and the background menu open the trend of the polled card.
    own.push_back({Tr(QT_TRANSLATE_NOOP("cardbuf", "Trend…")), QKeySequence("Ctrl+T"), [this] { ShowTrend(*this); }});
#endif
    // ReadID finds a lost port too; the ticks say it on every tick.
    winlib::AttachTools(
        *this, Link,
        {.Protocol = linemon::Protocol::ModbusMaster(&linemon::CardLineMap()),
         .PortList = Cci,
         .Speed = [this] { return int(ComSpeed); },
         .ShowReason = [this](const QString& text) { SetStatus(text); },
         .AfterBack = [this] { return Polling ? Tr(QT_TRANSLATE_NOOP("cardbuf", "Polling goes on.")) : QString(); },
         .Extra = std::move(own)});
}

QString TForm1::StatusText() const
{
    return Status->text();
}

void TForm1::SetStatus(const QString& text, const QString& detail)
{
    // One line, cut with "…" where it is longer; the tooltip and a click
    // give the whole, with the detail under it.
    Status->SetReason(text, text.isEmpty() || detail.isEmpty() ? QString() : text + "\n" + detail);
}

void TForm1::FormActivate()
{
    ComSpeed = 9600;
    Link.NCom = 1;
    Link.DevAddr = 1;
    CardCount = rtl::StrToInt(S(Edit1->text()));
    CardNo = rtl::StrToInt(S(Edit2->text()));
    Timer1->SetEnabled(false);
    for (winlib::TStringGrid* g : {ID, Dt}) {
        for (int c = 1; c <= cardbuf::CellsPerRow; ++c)
            g->SetCell(c, 0, Q(cardbuf::HeaderText(c)));
        for (int r = 1; r <= cardbuf::CardRows; ++r)
            g->SetCell(0, r, Q(cardbuf::HeaderText(r)));
    }
}

void TForm1::CciChange()
{
    const int i = Cci->ItemIndex();
    if (i >= 0 && i < 8)
        Link.NCom = i + 1;
}

void TForm1::ComboBox1Change()
{
    const int i = ComboBox1->ItemIndex();
    if (i >= 0 && i < int(kRates.size()))
        ComSpeed = kRates[size_t(i)];
    Label7->SetCaption(QString::number(ComSpeed));
}

void TForm1::Edit17Change()
{
    Link.DevAddr = rtl::StrToInt(S(Edit17->text()));
}

void TForm1::Edit1Change()
{
    CardCount = rtl::StrToInt(S(Edit1->text()));
}

void TForm1::Button4Click()
{
    winlib::RefreshPortTips(Cci);
    if (Link.OpenCom(2048, 2048, ComSpeed)) {
        Label3->SetCaption("Com: " + QString::number(Link.NCom));
        Label3->setToolTip(Q(Link.OpenDevice()));
        SetStatus(QString());
    } else {
        Label3->SetCaption("Error open COM");
        Label3->setToolTip(winlib::LinkText(Link.LastError()));
        SetStatus(winlib::LinkText(Link.LastError()));
    }
    tickSaid_ = false;
}

void TForm1::Button1Click()
{
    const cardbuf::IdRows rows = cardbuf::ReadIdRows(Link, CardCount);
    for (int r = 1; r <= cardbuf::CardRows; ++r)
        for (int c = 1; c <= cardbuf::CellsPerRow; ++c)
            ID->SetCell(c, r, Q(rows.Rows[size_t(r - 1)][size_t(c - 1)]));

    // Cards past the eighth have no row; say what became of them.
    QStringList said;
    QString detail;
    const int extra = int(rows.Extra.size());
    if (extra > 0) {
        const int first = cardbuf::CardRows + 1;
        said << (extra == 1
                     ? Tr(QT_TRANSLATE_NOOP("cardbuf", "card %1 has no row in the grid (identifiers in the tooltip)"))
                           .arg(first)
                     : Tr(QT_TRANSLATE_NOOP("cardbuf",
                                            "cards %1 to %2 have no row in the grid (identifiers in the tooltip)"))
                           .arg(first)
                           .arg(first + extra - 1));
        for (int i = 0; i < extra; ++i) {
            QStringList cells;
            for (const std::string& t : rows.Extra[size_t(i)])
                cells << Q(t).trimmed();
            detail += (i ? "\n" : "") + Tr(QT_TRANSLATE_NOOP("cardbuf", "Card %1: %2"))
                                             .arg(cardbuf::CardRows + 1 + i)
                                             .arg(cells.join(' '));
        }
    }
    if (rows.SilentCard > 0) {
        const int last = std::min(CardCount, cardbuf::IdBlockCycle);
        QString text = Tr(QT_TRANSLATE_NOOP("cardbuf", "card %1 did not answer")).arg(rows.SilentCard);
        if (rows.SilentCard + 1 == last)
            text += Tr(QT_TRANSLATE_NOOP("cardbuf", ", so card %1 was not asked")).arg(last);
        else if (rows.SilentCard < last)
            text += Tr(QT_TRANSLATE_NOOP("cardbuf", ", so cards %1 to %2 were not asked"))
                        .arg(rows.SilentCard + 1)
                        .arg(last);
        said << text;
    }
    if (rows.Capped)
        said << Tr(QT_TRANSLATE_NOOP("cardbuf",
                                     "cards above %1 would repeat the registers of cards 1 to %1 and were not asked"))
                    .arg(cardbuf::IdBlockCycle);
    if (!said.isEmpty()) {
        QString text = said.join("; ");
        text[0] = text[0].toUpper();
        SetStatus(text, detail);
    } else if (!tickSaid_) {
        SetStatus(QString());
    }
}

void TForm1::Button2Click()
{
    if (cardbuf::HasBuffer(CardNo))
        for (int c = 1; c <= cardbuf::CellsPerRow; ++c)
            Dt->SetCell(c, CardNo, Q(cardbuf::BlankCell));
    Polling = true;
    Timer1->SetEnabled(true);
}

void TForm1::Button3Click()
{
    Timer1->SetEnabled(false);
    Polling = false;
    PollCount = 0;
    if (OnStop)
        OnStop();
}

void TForm1::Timer1Timer()
{
    if (!Polling)
        return;
    // One error box a second would lock the operator out of the window: a
    // number that does not convert is said on the status line instead, and
    // the next tick tries again.
    try {
        CardNo = rtl::StrToInt(S(Edit2->text()));
    } catch (const rtl::EConvertError& e) {
        SetStatus("Card: " + QString::fromUtf8(e.what()));
        tickSaid_ = true;
        return;
    }
    if (tickSaid_) {
        SetStatus(QString());
        tickSaid_ = false;
    }
    // The moment of the exchange, taken only for a listener.
    const bool observed = bool(OnTick);
    const auto mono = observed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    const auto wall = observed ? std::chrono::system_clock::now() : std::chrono::system_clock::time_point();
    const cardbuf::PolledRow polled = cardbuf::PollBufferRow(Link, CardNo);
    Label2->SetCaption(QString::number(polled.Count));
    ++PollCount;
    Label6->SetCaption(QString::number(PollCount));
    if (polled.Row > 0) {
        for (int c = 1; c <= cardbuf::CellsPerRow; ++c)
            Dt->SetCell(c, polled.Row, Q(polled.Texts[size_t(c - 1)]));
    } else {
        SetStatus(
            Tr(QT_TRANSLATE_NOOP("cardbuf", "Card %1 has no buffer to poll (cards are 1 to 8): nothing was sent"))
                .arg(CardNo));
        tickSaid_ = true;
    }
    if (Link.PortLost())
        SetStatus(winlib::PortLostText(Link.LastError()));
    if (observed)
        OnTick(cardbuf::MakeTickSample(mono, wall, CardNo, polled, Link));
}

void TForm1::FormClose()
{
    // No poll may follow the closing write.
    Timer1->SetEnabled(false);
    Polling = false;
    cardbuf::SendClosingWrite(Link);
}

}  // namespace cardbuf
