// The Line window's table: the rows it holds and shows (LineModel), how a
// row's fault is put first, a meaning in the user's language, and how each
// cell is drawn so that it reads at a glance (tinted by direction, cut with
// an ellipsis and the byte count).
#include "line_model.h"

#include "language.h"
#include "link_text.h"
#include "phrases.h"
#include "text.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>
#include <optional>

namespace winlib {

namespace {

constexpr const char* kPieceSep = " · ";  // how the decoder joins the parts of a meaning

// The parts of a meaning that say what is wrong, in the decoder's words.
// Each pattern's group "fault" is the fault; its group "cut", or else the
// whole match, is what the rest of the meaning loses with it. (A row whose
// fault is none of these keeps its meaning as it is, which starts with it.)
struct FaultPattern {
    QRegularExpression Match;
    const char* Prefix;  // put before the fault
};

const std::vector<FaultPattern>& FaultPatterns()
{
    static const std::vector<FaultPattern> patterns = [] {
        const char* const sources[][2] = {
            // A whole part.
            {"^(?<fault>CRC bad: .*)$", ""},
            {"^(?<fault>\\d+ stray bytes before the reply)$", ""},
            {"^(?<fault>\\d+ more bytes after the reply belong to no request)$", ""},
            {"^(?<fault>the port (?:was|is) lost.*)$", ""},
            {"^(?<fault>no port open: .*)$", ""},
            {"^(?<fault>write time-out: .*)$", ""},
            {"^(?<fault>\\d+ of \\d+ bytes written)$", ""},
            {"^(?<fault>the server sent \\d+ bytes that no reply holds: dropped)$", ""},
            {"^(?<fault>cut by a Telnet sub-negotiation without end.*)$", ""},
            // The start of a part.
            {"^(?<fault>reply from address \\d+ to a request for \\d+): ", ""},
            {"^(?<fault>function \\d+ in reply to function \\d+): ", ""},
            {"^(?<fault>answers no request): ", ""},
            // Its end.
            {" \\((?<fault>short: .*)\\)$", ""},
            {" \\((?<fault>\\d+ data bytes; \\d+ registers? were asked)\\)$", ""},
            {"; (?<fault>\\d+ more bytes (?:belong to no request|than the reply has))$", ""},
            {", (?<fault>ended by .* instead of CR)$", ""},
            {" \\((?<fault>\\d+ fields, 6 expected)\\)$", ""},
            {"; (?<fault>the event count said \\d+)$", ""},
            // Its middle.
            {" and (?<fault>\\d+ bytes of a cut record)", ""},
            // A port that would not open: the reason after "failed".
            {"^open COM\\d+ .*?(?<cut> (?<fault>failed(?:: .*)?))$", "open "},
        };
        std::vector<FaultPattern> out;
        for (const auto& s : sources)
            out.push_back({QRegularExpression(QString::fromUtf8(s[0])), s[1]});
        return out;
    }();
    return patterns;
}

QFont Fixed()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QColor Blend(const QColor& base, const QColor& tint, double share)
{
    return QColor::fromRgbF(float(base.redF() * (1 - share) + tint.redF() * share),
                            float(base.greenF() * (1 - share) + tint.greenF() * share),
                            float(base.blueF() * (1 - share) + tint.blueF() * share));
}

// Each cell one run of text, no line breaking. Bytes that do not fit end in
// "… N bytes", a meaning that does not fit in "…"; an error row's fault,
// which its meaning now begins with, is bold. TX and RX rows are tinted
// apart over the view's own base colour, so a dark scheme stays readable.
class LineCellPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
        } else {
            const int dir = index.data(LineModel::DirRole).toInt();
            const QColor base = option.palette.color(QPalette::Base);
            if (dir == int(io6::LineDir::Tx))
                painter->fillRect(option.rect, Blend(base, QColor(40, 110, 255), 0.10));
            else if (dir == int(io6::LineDir::Rx))
                painter->fillRect(option.rect, Blend(base, QColor(40, 190, 70), 0.10));
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return;
        const QVariant f = index.data(Qt::FontRole);
        const QFont font = f.isValid() ? f.value<QFont>() : option.font;
        const QVariant fg = index.data(Qt::ForegroundRole);
        QColor color = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (fg.isValid() && !selected)
            color = fg.value<QColor>();
        const QFontMetrics fm(font);
        const QRect r = option.rect.adjusted(3, 0, -2, 0);
        const int baseline = r.top() + (r.height() + fm.ascent() - fm.descent()) / 2;

        painter->save();
        painter->setClipRect(option.rect);
        painter->setPen(color);
        switch (index.column()) {
        case LineModel::Hex:
        case LineModel::Text:
            painter->setFont(font);
            painter->drawText(QPoint(r.left(), baseline),
                              LineModel::CellBytesShown(text, index.data(LineModel::ByteCountRole).toInt(),
                                                        index.column() == LineModel::Hex, fm, r.width()));
            break;
        case LineModel::Meaning: {
            const int faultLength = index.data(LineModel::FaultLengthRole).toInt();
            int x = r.left();
            int room = r.width();
            QString rest = text;
            if (faultLength > 0) {
                QFont bold = font;
                bold.setBold(true);
                const QFontMetrics bm(bold);
                const QString fault = bm.elidedText(text.left(faultLength), Qt::ElideRight, room);
                painter->setFont(bold);
                painter->drawText(QPoint(x, baseline), fault);
                const int used = bm.horizontalAdvance(fault);
                x += used;
                room -= used;
                rest = fault.size() == faultLength ? text.mid(faultLength) : QString();
            }
            if (!rest.isEmpty() && room > 0) {
                painter->setFont(font);
                painter->drawText(QPoint(x, baseline), fm.elidedText(rest, Qt::ElideRight, room));
            }
            break;
        }
        default: {
            // Times and directions, which fit their columns: no more
            // characters shaped than can show.
            const int fit = r.width() / std::max(1, fm.horizontalAdvance(QLatin1Char('i'))) + 2;
            const QString shown = text.size() > fit ? text.left(fit) : text;
            int x = r.left();
            if (index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight)
                x = r.right() - fm.horizontalAdvance(shown);
            painter->setFont(font);
            painter->drawText(QPoint(x, baseline), shown);
            break;
        }
        }
        painter->restore();
    }
};

}  // namespace

// --- faults -------------------------------------------------------------------------

QString LineFault::Shown() const
{
    return Fault.isEmpty() ? Rest : Rest.isEmpty() ? Fault : Fault + kPieceSep + Rest;
}

LineFault FindFault(const linemon::LineRow& row)
{
    const QString meaning = Q(row.Meaning);
    if (!row.Error)
        return {QString(), meaning};
    QStringList faults;
    QStringList rest;
    for (QString piece : meaning.split(kPieceSep)) {
        for (const FaultPattern& p : FaultPatterns()) {
            const QRegularExpressionMatch m = p.Match.match(piece);
            if (!m.hasMatch())
                continue;
            faults << QString::fromUtf8(p.Prefix) + m.captured(u"fault");
            if (m.hasCaptured(u"cut"))
                piece.remove(m.capturedStart(u"cut"), m.capturedLength(u"cut"));
            else
                piece.remove(m.capturedStart(0), m.capturedLength(0));
            break;
        }
        if (!piece.isEmpty())
            rest << piece;
    }
    // Nothing found apart from the start: the meaning itself is the fault
    // ("no reply", "probe: no answer", an exception) and it leads already.
    if (faults.isEmpty())
        return {QString(), meaning};
    return {faults.join(kPieceSep), rest.join(kPieceSep)};
}

// --- the meaning in the user's language -----------------------------------------

namespace {

constexpr const char* kMeaningContext = "LineMeaning";

// What the programs' tables and register maps name (linemon takes them as
// they are and puts them in its phrases), what the link says of an opened
// port, and the parts FindFault takes apart. The rest is linemon's own
// (linemon::Phrases()). A name the tables gain without a line here shows in
// English; the window's tests read every table of the programs.
const char* const kProgramPhrases[] = {
    // The six shared letter commands.
    QT_TRANSLATE_NOOP("LineMeaning", "probe: is a terminal there?"),
    QT_TRANSLATE_NOOP("LineMeaning", "probe"),
    QT_TRANSLATE_NOOP("LineMeaning", "set-clock: the clock follows"),
    QT_TRANSLATE_NOOP("LineMeaning", "set-clock"),
    QT_TRANSLATE_NOOP("LineMeaning", "read-clock"),
    QT_TRANSLATE_NOOP("LineMeaning", "clock"),
    QT_TRANSLATE_NOOP("LineMeaning", "event-count"),
    QT_TRANSLATE_NOOP("LineMeaning", "event count"),
    QT_TRANSLATE_NOOP("LineMeaning", "clear-events: the terminal's log is cleared (no reply)"),
    QT_TRANSLATE_NOOP("LineMeaning", "event-dump"),
    // velmar_set's own.
    QT_TRANSLATE_NOOP("LineMeaning", "write the Modbus address if a byte follows"),
    QT_TRANSLATE_NOOP("LineMeaning", "write the Modbus address"),
    QT_TRANSLATE_NOOP("LineMeaning", "read the address and delay block (Read Adr, Read Del)"),
    QT_TRANSLATE_NOOP("LineMeaning", "address and delay block"),
    QT_TRANSLATE_NOOP("LineMeaning", "write the rate code: a byte follows"),
    QT_TRANSLATE_NOOP("LineMeaning", "write the rate code"),
    QT_TRANSLATE_NOOP("LineMeaning", "write the mode: a byte follows (255 Orvel, 0 TsM)"),
    QT_TRANSLATE_NOOP("LineMeaning", "write the mode"),
    QT_TRANSLATE_NOOP("LineMeaning", "read the B7 version"),
    QT_TRANSLATE_NOOP("LineMeaning", "B7 version"),
    QT_TRANSLATE_NOOP("LineMeaning", "restore the default 4-20 mA points"),
    QT_TRANSLATE_NOOP("LineMeaning", "read the 4 mA points"),
    QT_TRANSLATE_NOOP("LineMeaning", "4 mA points"),
    QT_TRANSLATE_NOOP("LineMeaning", "read the 20 mA points"),
    QT_TRANSLATE_NOOP("LineMeaning", "20 mA points"),
    QT_TRANSLATE_NOOP("LineMeaning", "read threshold set 1"),
    QT_TRANSLATE_NOOP("LineMeaning", "threshold set 1"),
    QT_TRANSLATE_NOOP("LineMeaning", "read threshold set 2"),
    QT_TRANSLATE_NOOP("LineMeaning", "threshold set 2"),
    QT_TRANSLATE_NOOP("LineMeaning", "read the 3d value"),
    QT_TRANSLATE_NOOP("LineMeaning", "3d value"),
    QT_TRANSLATE_NOOP("LineMeaning", "write the 3d value: a byte follows (none for 0)"),
    QT_TRANSLATE_NOOP("LineMeaning", "write the 3d value"),
    QT_TRANSLATE_NOOP("LineMeaning", "write the three delays: 3 bytes follow"),
    QT_TRANSLATE_NOOP("LineMeaning", "write the delays"),
    QT_TRANSLATE_NOOP("LineMeaning", "read the time-out"),
    QT_TRANSLATE_NOOP("LineMeaning", "time-out"),
    QT_TRANSLATE_NOOP("LineMeaning", "write the time-out: 2 bytes follow"),
    QT_TRANSLATE_NOOP("LineMeaning", "write the time-out"),
    QT_TRANSLATE_NOOP("LineMeaning", "a gas row of the upload follows"),
    QT_TRANSLATE_NOOP("LineMeaning", "gas row of the upload"),
    QT_TRANSLATE_NOOP("LineMeaning", "gas row"),
    QT_TRANSLATE_NOOP("LineMeaning", "threshold record of the upload: 7 bytes follow"),
    QT_TRANSLATE_NOOP("LineMeaning", "threshold record"),
    QT_TRANSLATE_NOOP("LineMeaning", "'>': next step of the upload (alone: its end)"),
    QT_TRANSLATE_NOOP("LineMeaning", "%1 baud"),
    QT_TRANSLATE_NOOP("LineMeaning", "no rate"),
    QT_TRANSLATE_NOOP("LineMeaning", "neither Orvel nor TsM"),
    // cardbuf's map.
    QT_TRANSLATE_NOOP("LineMeaning", "identifier of card %1"),
    QT_TRANSLATE_NOOP("LineMeaning", "buffer of card %1"),
    QT_TRANSLATE_NOOP("LineMeaning", "sign-off (the closing write, no reply read)"),
    QT_TRANSLATE_NOOP("LineMeaning", "identifier of card %1: %2"),
    QT_TRANSLATE_NOOP("LineMeaning", "values of card %1: %2"),
    // pkl_set's map.
    QT_TRANSLATE_NOOP("LineMeaning", "search: probe address %1"),
    QT_TRANSLATE_NOOP("LineMeaning", "read the sensor"),
    QT_TRANSLATE_NOOP("LineMeaning", "write identifier %1 (speed code %2)"),
    QT_TRANSLATE_NOOP("LineMeaning", "set the zero point"),
    QT_TRANSLATE_NOOP("LineMeaning", "write threshold 1 = %1"),
    QT_TRANSLATE_NOOP("LineMeaning", "write threshold 2 = %1"),
    QT_TRANSLATE_NOOP("LineMeaning", "search: the sensor at address %1 answers with its identifier"),
    QT_TRANSLATE_NOOP("LineMeaning", "search: identifier %1 answers the probe of address %2; the search asks %2 again"),
    QT_TRANSLATE_NOOP("LineMeaning",
                      "sensor: ID %1, speed code %2 (%3), gas %4 %5, status %6, concentration %7, thresholds %8 and %9"),
    QT_TRANSLATE_NOOP("LineMeaning",
                      "sensor: ID %1, speed code %2 (%3), gas %4, status %5, concentration %6, thresholds %7 and %8"),
    QT_TRANSLATE_NOOP("LineMeaning",
                      "sensor: ID %1, speed code %2, gas %3 %4, status %5, concentration %6, thresholds %7 and %8"),
    QT_TRANSLATE_NOOP("LineMeaning",
                      "sensor: ID %1, speed code %2, gas %3, status %4, concentration %5, thresholds %6 and %7"),
    QT_TRANSLATE_NOOP("LineMeaning", "no reply: nothing at address %1"),
    // What the link says of a port it opened.
    QT_TRANSLATE_NOOP("LineMeaning", "RTS raised around each write"),
    QT_TRANSLATE_NOOP("LineMeaning", "no modem lines"),
    QT_TRANSLATE_NOOP("LineMeaning", "RTS switched by the driver (RS-485 mode)"),
    // A fault taken out of its part (FindFault), and what is left of the part.
    QT_TRANSLATE_NOOP("LineMeaning", "answers no request"),
    QT_TRANSLATE_NOOP("LineMeaning", "reply from address %1 to a request for %2"),
    QT_TRANSLATE_NOOP("LineMeaning", "function %1 in reply to function %2"),
    QT_TRANSLATE_NOOP("LineMeaning", "short: %1 of %2 bytes; the rest shows what an earlier reply left"),
    QT_TRANSLATE_NOOP("LineMeaning", "%1 data bytes; %2 registers were asked"),
    QT_TRANSLATE_NOOP("LineMeaning", "%1 more bytes belong to no request"),
    QT_TRANSLATE_NOOP("LineMeaning", "%1 more bytes than the reply has"),
    QT_TRANSLATE_NOOP("LineMeaning", "ended by %1 instead of CR"),
    QT_TRANSLATE_NOOP("LineMeaning", "%1 fields, %2 expected"),
    QT_TRANSLATE_NOOP("LineMeaning", "the event count said %1"),
    QT_TRANSLATE_NOOP("LineMeaning", "%1 bytes of a cut record"),
    QT_TRANSLATE_NOOP("LineMeaning", "open failed"),
    QT_TRANSLATE_NOOP("LineMeaning", "open failed: %1"),
    QT_TRANSLATE_NOOP("LineMeaning", "%1 leads to no device"),
    QT_TRANSLATE_NOOP("LineMeaning", "open %1 (%2) at %3 baud"),
    QT_TRANSLATE_NOOP("LineMeaning", "open %1 at %2 baud"),
};

bool HasWord(const QString& text, int letters)
{
    int run = 0;
    for (const QChar c : text) {
        run = c.isLetter() ? run + 1 : 0;
        if (run >= letters)
            return true;
    }
    return false;
}

// One phrase as the window finds it: its English with each %N a place.
struct Phrase {
    const char* Source;
    QRegularExpression Match;  // the whole of a part
    QString Lead;              // after a leading %1: the text that follows it
    QRegularExpression After;  // the part from Lead on
    QStringList Literals;      // all of them stand in a part it says
    int Letters = 0;
    // Joins of a name and what follows it ("%1: %2"): the name must be a
    // phrase itself, or any text with a colon would do.
    bool Join = false;
};

QString PlacesPattern(const QString& source, int from, bool seen[10])
{
    QString re;
    QString literal;
    for (int i = from; i < source.size(); ++i) {
        if (source[i] == u'%' && i + 1 < source.size() && source[i + 1] >= u'1' && source[i + 1] <= u'9') {
            re += QRegularExpression::escape(literal);
            literal.clear();
            const int n = source[i + 1].digitValue();
            re += seen[n] ? QString("\\k<a%1>").arg(n) : QString("(?<a%1>.*?)").arg(n);
            seen[n] = true;
            ++i;
            continue;
        }
        literal += source[i];
    }
    return re + QRegularExpression::escape(literal);
}

Phrase Compile(const char* source)
{
    Phrase p;
    p.Source = source;
    const QString s = QString::fromUtf8(source);
    bool seen[10] = {};
    p.Match = QRegularExpression(QRegularExpression::anchoredPattern(PlacesPattern(s, 0, seen)));
    QString literals = s;
    literals.replace(QRegularExpression("%[1-9]"), QString(QChar(0)));
    for (const QString& l : literals.split(QChar(0), Qt::SkipEmptyParts))
        p.Literals << l;
    for (const QString& l : p.Literals)
        for (const QChar c : l)
            p.Letters += c.isLetter() ? 1 : 0;
    p.Join = !HasWord(literals, 3);
    if (s.startsWith(u"%1") && !p.Literals.isEmpty()) {
        p.Lead = p.Literals.front();
        bool after[10] = {};
        after[1] = true;  // not used after the lead in any phrase
        p.After = QRegularExpression(QRegularExpression::anchoredPattern(PlacesPattern(s, 2, after)));
    }
    return p;
}

// Joins last, and most words first: of two readings that find as much of a
// part in phrases, the one that says more in one phrase wins.
const std::vector<Phrase>& AllPhrases()
{
    static const std::vector<Phrase> all = [] {
        std::vector<Phrase> out;
        for (const char* p : linemon::Phrases())
            out.push_back(Compile(p));
        for (const char* p : kProgramPhrases)
            out.push_back(Compile(p));
        std::stable_sort(out.begin(), out.end(), [](const Phrase& a, const Phrase& b) {
            if (a.Join != b.Join)
                return !a.Join;
            return a.Letters > b.Letters;
        });
        return out;
    }();
    return all;
}

// The translation with each %N put in its place, in one pass.
QString Fill(const QString& text, const QStringList& args)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
            const int n = text[i + 1].digitValue();
            if (n <= args.size()) {
                out += args[n - 1];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

constexpr int MaxDepth = 6;

// A part said in the user's language, and how many of its letters phrases
// account for: of the ways a part can be read ("buffer of card %1" with all
// the rest as its number, or a name and the request after it), the one that
// finds the most of it in phrases is the one meant.
struct SaidPart {
    QString Text;
    int Covered = 0;
};

using Found = QHash<QString, std::optional<SaidPart>>;

std::optional<SaidPart> SayPart(const QString& part, int depth, Found& found);

// What stands in a place: a phrase itself, a list of them, or a number, bytes,
// a device or a name of the program's own, which stay.
SaidPart SayArg(const QString& arg, int depth, Found& found)
{
    if (!HasWord(arg, 2))
        return {arg, 0};
    if (const auto said = SayPart(arg, depth + 1, found))
        return *said;
    if (arg.contains(QStringLiteral(", "))) {
        QStringList items = arg.split(QStringLiteral(", "));
        int covered = 0;
        for (QString& item : items)
            if (const auto said = SayPart(item, depth + 1, found)) {
                item = said->Text;
                covered += said->Covered;
            }
        if (covered)
            return {items.join(QStringLiteral(", ")), covered};
    }
    return {LinkText(arg), 0};
}

SaidPart Said(const Phrase& p, const QRegularExpressionMatch& m, const SaidPart* lead, int depth, Found& found)
{
    QStringList args;
    int covered = p.Letters;
    for (int n = 1; n <= 9; ++n) {
        if (n == 1 && lead) {
            args << lead->Text;
            covered += lead->Covered;
            continue;
        }
        const QString name = QString("a%1").arg(n);
        if (!m.hasCaptured(name))
            break;
        const SaidPart a = SayArg(m.captured(name), depth, found);
        args << a.Text;
        covered += a.Covered;
    }
    return {Fill(QCoreApplication::translate(kMeaningContext, p.Source), args), covered};
}

std::optional<SaidPart> SayPart(const QString& part, int depth, Found& found)
{
    if (depth > MaxDepth || part.isEmpty())
        return std::nullopt;
    if (const auto it = found.constFind(part); it != found.constEnd())
        return *it;
    std::optional<SaidPart> best;
    const auto consider = [&](SaidPart said) {
        if (!best || said.Covered > best->Covered)
            best = std::move(said);
    };
    for (const Phrase& p : AllPhrases()) {
        bool all = true;
        for (const QString& l : p.Literals)
            all = all && part.contains(l);
        if (!all)
            continue;
        if (p.Lead.isEmpty()) {
            const QRegularExpressionMatch m = p.Match.match(part);
            if (m.hasMatch())
                consider(Said(p, m, nullptr, depth, found));
            continue;
        }
        // A leading place: each place the text after it could begin. A join
        // needs a phrase before it, or any text with a colon would do.
        for (qsizetype at = part.indexOf(p.Lead, 1); at > 0; at = part.indexOf(p.Lead, at + 1)) {
            const QString text = part.left(at);
            SaidPart lead{text, 0};
            if (p.Join) {
                if (!HasWord(text, 3))
                    continue;
                const auto said = SayPart(text, depth + 1, found);
                if (!said)
                    continue;
                lead = *said;
            } else {
                lead = SayArg(text, depth, found);
            }
            const QRegularExpressionMatch m = p.After.match(part.mid(at));
            if (m.hasMatch())
                consider(Said(p, m, &lead, depth, found));
        }
    }
    found.insert(part, best);
    return best;
}

struct MeaningCache {
    Language lang = Language::English;
    QHash<QString, QString> parts;
};

}  // namespace

QString MeaningInLanguage(const QString& english, QStringList* unsaid)
{
    if (CurrentLanguage() == Language::English && !unsaid)
        return english;
    // Most parts come again and again ("CRC good", the end of a read): each
    // is found once. Bounded, as the view is.
    static MeaningCache cache;
    if (cache.lang != CurrentLanguage() || cache.parts.size() > 4000) {
        cache.parts.clear();
        cache.lang = CurrentLanguage();
    }
    QStringList parts = english.split(QString::fromUtf8(kPieceSep));
    for (QString& part : parts) {
        if (unsaid) {
            Found found;
            const auto said = SayPart(part, 0, found);
            if (!said)
                *unsaid << part;
            part = said ? said->Text : LinkText(part);
            continue;
        }
        auto it = cache.parts.constFind(part);
        if (it == cache.parts.constEnd()) {
            Found found;
            const auto said = SayPart(part, 0, found);
            it = cache.parts.insert(part, said ? said->Text : LinkText(part));
        }
        part = *it;
    }
    return parts.join(QString::fromUtf8(kPieceSep));
}

LineFault InLanguage(const LineFault& fault)
{
    return {fault.Fault.isEmpty() ? QString() : MeaningInLanguage(fault.Fault),
            fault.Rest.isEmpty() ? QString() : MeaningInLanguage(fault.Rest)};
}

// --- the model ------------------------------------------------------------------------

LineModel::LineModel(const linemon::LineClock& clock, size_t maxRows, size_t maxBytes, QObject* parent)
    : QAbstractTableModel(parent),
      clock_(clock),
      maxRows_(std::max<size_t>(maxRows, 1)),
      maxBytes_(maxBytes),
      fixed_(Fixed())
{
}

QString LineModel::CellBytesShown(const QString& text, int count, bool hex, const QFontMetrics& fm, int width)
{
    // The font is fixed: one width fits every character. A byte takes two
    // digits and a space in hex, one character as text.
    const int perByte = hex ? 3 : 1;
    const int charWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    const int inText = std::min(count, CellBytes);
    if (count <= CellBytes && fm.horizontalAdvance(text) <= width)
        return text;
    const QString tail = tr("… %n bytes", nullptr, count);
    const auto shown = [&](int bytes) {
        return bytes == 0 ? tail : text.left(bytes * perByte - (hex ? 1 : 0)) + " " + tail;
    };
    // A guess from the digit's width, then measured: advances add up in
    // fractions of a pixel, and the ellipsis may come from another font.
    int fit = std::clamp(((width - fm.horizontalAdvance(" " + tail)) / charWidth + (hex ? 1 : 0)) / perByte, 0, inText);
    while (fit > 0 && fm.horizontalAdvance(shown(fit)) > width)
        --fit;
    return shown(fit);
}

QStyledItemDelegate* LineModel::NewCellPainter(QObject* parent)
{
    return new LineCellPainter(parent);
}

size_t LineModel::Cost(const linemon::LineRow& row)
{
    return sizeof(linemon::LineRow) + row.Bytes.capacity() + row.Meaning.capacity() + row.Op.capacity();
}

int LineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown_.size());
}

int LineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(shown_.size()))
        return {};
    const linemon::LineRow& r = ShownRow(index.row());
    const bool io = r.Dir != io6::LineDir::Open;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Time: return Q(linemon::LineTimeText(clock_, r.AtNs, false));
        case Delta: return Q(linemon::DeltaText(r));
        case Direction: return QString(linemon::DirText(r.Dir));
        case Hex: return io ? Q(linemon::HexText(r.Bytes, CellBytes)) : QString();
        case Text: return io ? Q(linemon::PrintableText(r.Bytes, CellBytes)) : QString();
        case Meaning: return r.Error ? InLanguage(FindFault(r)).Shown() : MeaningInLanguage(Q(r.Meaning));
        default: return {};
        }
    case Qt::ToolTipRole:
        switch (index.column()) {
        case Time: {
            QString tip = Q(linemon::LineTimeText(clock_, r.AtNs, true));
            if (r.LastNs && r.LastNs != r.AtNs)
                tip += tr("\nlast byte %1").arg(Q(linemon::LineTimeText(clock_, r.LastNs, false)));
            if (r.EndNs)
                tip += tr("\nreturned %1").arg(Q(linemon::LineTimeText(clock_, r.EndNs, false)));
            return tip;
        }
        case Delta: {
            if (r.Dir == io6::LineDir::Open)
                return {};
            QStringList tip;
            if (r.HasDelta)
                tip << tr("%1 ms of silence on the line before it").arg(Q(linemon::DeltaText(r)));
            else
                tip << tr("the silence before it is not known: no earlier byte on the line in this record");
            if (r.HasSinceOpen)
                tip << tr("%1 ms since the port was opened").arg(r.SinceOpenMs, 0, 'f', 1);
            return tip.join('\n');
        }
        case Hex:
        case Text:
            // A single byte is never cut.
            if (!io || r.Bytes.size() < 2)
                return {};
            return tr("%n bytes:", nullptr, int(r.Bytes.size())) + "\n" +
                   Q(linemon::HexText(r.Bytes, 256)) +
                   (r.Bytes.size() > 256 ? tr("\nThe details below show every one.")
                                         : QString());
        case Meaning: {
            const LineFault f = InLanguage(FindFault(r));
            return f.Shown().split(kPieceSep).join('\n');
        }
        default: return {};
        }
    case Qt::FontRole:
        if (index.column() == Hex || index.column() == Text || index.column() == Time || index.column() == Delta)
            return fixed_;
        return {};
    case Qt::ForegroundRole:
        if (r.Error)
            return QColor(176, 0, 0);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Delta)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case DirRole:
        return int(r.Dir);
    case ByteCountRole:
        return io ? int(r.Bytes.size()) : 0;
    case FaultLengthRole:
        if (index.column() != Meaning || !r.Error)
            return 0;
        return int(InLanguage(FindFault(r)).Fault.size());
    default:
        return {};
    }
}

QVariant LineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole) {
        static const std::array<const char*, ColumnCount> titles = {
            QT_TRANSLATE_NOOP("LineWindow", "Time"), QT_TRANSLATE_NOOP("LineWindow", "Δ ms"), QT_TRANSLATE_NOOP("LineWindow", "Dir"),
            QT_TRANSLATE_NOOP("LineWindow", "Hex"),  QT_TRANSLATE_NOOP("LineWindow", "Text"), QT_TRANSLATE_NOOP("LineWindow", "Meaning"),
        };
        return QCoreApplication::translate("LineWindow", titles[size_t(section)]);
    }
    if (role == Qt::ToolTipRole) {
        static const std::array<const char*, ColumnCount> tips = {
            QT_TRANSLATE_NOOP("LineWindow", "When the first byte went out or came in (a call that moved none: when it began)"),
            QT_TRANSLATE_NOOP("LineWindow", "How long the line was silent before this entry, in milliseconds"),
            QT_TRANSLATE_NOOP("LineWindow", "TX: written by the program (tinted blue); RX: read from the device (tinted green); "
                       "open: the port was opened"),
            QT_TRANSLATE_NOOP("LineWindow", "The bytes in hexadecimal; a cell too narrow for all of them ends in \"… N bytes\" "
                       "(the details and a saved file have every one)"),
            QT_TRANSLATE_NOOP("LineWindow", "The bytes as text: printable ASCII as it is, other bytes as '.'"),
            QT_TRANSLATE_NOOP("LineWindow", "What the bytes mean: the request, the reply checked against it, how a read ended; "
                       "on a red row what is wrong comes first, in bold"),
        };
        return QCoreApplication::translate("LineWindow", tips[size_t(section)]);
    }
    return {};
}

bool LineModel::Shows(const linemon::LineRow& r) const
{
    if (errorsOnly_ && !r.Error)
        return false;
    // The opens belong to both directions: they say what the port was.
    if (direction_ == Out && r.Dir == io6::LineDir::Rx)
        return false;
    if (direction_ == In && r.Dir == io6::LineDir::Tx)
        return false;
    return true;
}

int LineModel::Append(std::vector<linemon::LineRow>&& rows)
{
    if (rows.empty())
        return 0;
    size_t showing = 0;
    for (const auto& r : rows)
        showing += Shows(r) ? 1 : 0;
    const int first = int(shown_.size());
    if (showing)
        beginInsertRows(QModelIndex(), first, first + int(showing) - 1);
    for (auto& r : rows) {
        if (Shows(r))
            shown_.push_back(base_ + rows_.size());
        bytes_ += Cost(r);
        rows_.push_back(std::move(r));
    }
    if (showing)
        endInsertRows();
    // The newest row always stays, however large.
    size_t drop = 0;
    size_t bytes = bytes_;
    while (rows_.size() - drop > 1 && (rows_.size() - drop > maxRows_ || bytes > maxBytes_)) {
        bytes -= Cost(rows_[drop]);
        ++drop;
    }
    if (drop == 0)
        return 0;
    size_t hidden = 0;  // shown rows among those dropped
    while (hidden < shown_.size() && shown_[hidden] < base_ + drop)
        ++hidden;
    if (hidden)
        beginRemoveRows(QModelIndex(), 0, int(hidden) - 1);
    shown_.erase(shown_.begin(), shown_.begin() + std::ptrdiff_t(hidden));
    rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(drop));
    base_ += drop;
    bytes_ = bytes;
    dropped_ += drop;
    if (hidden)
        endRemoveRows();
    return int(hidden);
}

void LineModel::Clear()
{
    beginResetModel();
    base_ += rows_.size();
    rows_.clear();
    shown_.clear();
    bytes_ = 0;
    endResetModel();
}

void LineModel::SetDirection(Directions d)
{
    direction_ = d;
    Refilter();
}

void LineModel::SetErrorsOnly(bool on)
{
    errorsOnly_ = on;
    Refilter();
}

void LineModel::Refilter()
{
    beginResetModel();
    shown_.clear();
    for (size_t i = 0; i < rows_.size(); ++i)
        if (Shows(rows_[i]))
            shown_.push_back(base_ + i);
    endResetModel();
}

}  // namespace winlib
