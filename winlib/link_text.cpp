// What the link library says, in the user's language. io6 has no Qt and
// builds its texts from parts; here each part it uses is written out as it
// says it, with %1, %2 ... where the device, a number or the system's words
// go. The English wording doubles as the pattern that finds the part, so the
// two cannot drift apart silently: a part io6 words differently is no longer
// found, and shows in English.
#include "link_text.h"

#include "language.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <vector>

namespace winlib {

namespace {

constexpr const char* kContext = "LinkText";

// A whole line or, after "<device>: ", the rest of one. Where one part
// begins like another, the longer comes first.
const char* const kParts[] = {
    // Opening a serial port.
    QT_TRANSLATE_NOOP("LinkText", "no serial device (none present; IO6_COM%1 names one)"),
    QT_TRANSLATE_NOOP("LinkText", "no such port (COM1 to COM8)"),
    QT_TRANSLATE_NOOP("LinkText", "not a serial device"),
    QT_TRANSLATE_NOOP("LinkText", "%1; only its owner %2 may use it (mode %3)"),
    QT_TRANSLATE_NOOP("LinkText",
                      "%1; it belongs to group %2, which %3 was added to after this login began: log out and in "
                      "again (or reboot)"),
    QT_TRANSLATE_NOOP("LinkText",
                      "%1; it belongs to group %2: add yourself with \"sudo usermod -aG %2 %3\", then log out and "
                      "in again"),
    QT_TRANSLATE_NOOP("LinkText", "in use by another program (pid %1)"),
    QT_TRANSLATE_NOOP("LinkText", "in use by another program"),
    QT_TRANSLATE_NOOP("LinkText", "in use by %1 (pid %2)"),
    QT_TRANSLATE_NOOP("LinkText", "no port to set time-outs on"),
    QT_TRANSLATE_NOOP("LinkText", "negative time-out"),
    QT_TRANSLATE_NOOP("LinkText", "time-outs: %1"),
    QT_TRANSLATE_NOOP("LinkText", "queues cannot be set"),
    QT_TRANSLATE_NOOP("LinkText", "unsupported baud rate %1"),
    QT_TRANSLATE_NOOP("LinkText", "the driver did not take the line settings"),
    QT_TRANSLATE_NOOP("LinkText", "the driver did not take DTR and RTS"),
    QT_TRANSLATE_NOOP("LinkText", "RS-485 mode: %1"),
    // A port lost while in use.
    QT_TRANSLATE_NOOP("LinkText", "the port hung up"),
    QT_TRANSLATE_NOOP("LinkText", "the port took no bytes"),
    QT_TRANSLATE_NOOP("LinkText", "the port is no longer valid"),
    // A serial server on the network.
    QT_TRANSLATE_NOOP("LinkText", "no answer from %1 in %2 s"),
    QT_TRANSLATE_NOOP("LinkText", "the host name did not resolve in %1 s"),
    QT_TRANSLATE_NOOP("LinkText", "the host name does not resolve"),
    QT_TRANSLATE_NOOP("LinkText", "the host name could not be resolved: %1"),
    QT_TRANSLATE_NOOP("LinkText", "connection refused"),
    QT_TRANSLATE_NOOP("LinkText", "no connection"),
    QT_TRANSLATE_NOOP("LinkText", "not connected"),
    QT_TRANSLATE_NOOP("LinkText", "the server reset the connection"),
    QT_TRANSLATE_NOOP("LinkText", "the server closed the connection"),
    QT_TRANSLATE_NOOP("LinkText", "the network is unreachable"),
    QT_TRANSLATE_NOOP("LinkText", "the host is unreachable"),
    QT_TRANSLATE_NOOP("LinkText", "the connection timed out"),
    QT_TRANSLATE_NOOP("LinkText", "the server refused %1 baud"),
    QT_TRANSLATE_NOOP("LinkText", "the server refused 8 data bits"),
    QT_TRANSLATE_NOOP("LinkText", "the server refused no parity"),
    QT_TRANSLATE_NOOP("LinkText", "the server refused 1 stop bit"),
    QT_TRANSLATE_NOOP("LinkText", "the server refused no flow control"),
    QT_TRANSLATE_NOOP("LinkText", "the server sent a Telnet sub-negotiation without end"),
    QT_TRANSLATE_NOOP("LinkText", "the server's Telnet sub-negotiation did not end in %1 s"),
    QT_TRANSLATE_NOOP("LinkText", "the server reads nothing: %1 bytes could not leave in %2 ms"),
    // The port lists' tooltips, a fact a line.
    QT_TRANSLATE_NOOP("LinkText", "no serial device present; IO6_%1 can name one"),
    QT_TRANSLATE_NOOP("LinkText", "not present"),
    QT_TRANSLATE_NOOP("LinkText", "no such port"),
    QT_TRANSLATE_NOOP("LinkText", "%1 (chosen in Ports)"),
    QT_TRANSLATE_NOOP("LinkText", "%1, the system's own port of that name"),
    QT_TRANSLATE_NOOP("LinkText", "built-in serial port, %1"),
    QT_TRANSLATE_NOOP("LinkText", "built-in serial port"),
    QT_TRANSLATE_NOOP("LinkText", "I/O port %1"),
    QT_TRANSLATE_NOOP("LinkText", "memory %1"),
    QT_TRANSLATE_NOOP("LinkText", "no permission to open it: join the group dialout"),
    QT_TRANSLATE_NOOP("LinkText", "IO6_%1 decides; the choice %2 is set aside"),
    QT_TRANSLATE_NOOP("LinkText", "not a usable address: %1"),
    QT_TRANSLATE_NOOP("LinkText", "serial server on the network at %1, %2: the program sets the server's line"),
    QT_TRANSLATE_NOOP("LinkText", "serial server on the network at %1, %2: the line settings are the server's"),
    QT_TRANSLATE_NOOP("LinkText", "read interval + %1 ms network slack; RTS is switched by the server's converter"),
};

// Words of a part stay as they are; each %N takes what stands in its place
// (the same text again where it comes twice).
struct Part {
    const char* Source;
    QRegularExpression Match;
};

QRegularExpression Pattern(const QString& source)
{
    QString re;
    bool seen[10] = {};
    QString literal;
    for (int i = 0; i < source.size(); ++i) {
        if (source[i] == u'%' && i + 1 < source.size() && source[i + 1].isDigit() && source[i + 1] != u'0') {
            re += QRegularExpression::escape(literal);
            literal.clear();
            const int n = source[i + 1].digitValue();
            re += seen[n] ? QString("\\k<a%1>").arg(n) : QString("(?<a%1>.+?)").arg(n);
            seen[n] = true;
            ++i;
            continue;
        }
        literal += source[i];
    }
    re += QRegularExpression::escape(literal);
    return QRegularExpression(QRegularExpression::anchoredPattern(re));
}

const std::vector<Part>& Parts()
{
    static const std::vector<Part> parts = [] {
        std::vector<Part> out;
        for (const char* p : kParts)
            out.push_back({p, Pattern(QString::fromUtf8(p))});
        return out;
    }();
    return parts;
}

// The translation with each %N put in its place, in one pass: a device name
// with "%2" in it stays as it is.
QString Fill(const QString& translated, const QStringList& args)
{
    QString out;
    for (int i = 0; i < translated.size(); ++i) {
        if (translated[i] == u'%' && i + 1 < translated.size() && translated[i + 1].isDigit()) {
            const int n = translated[i + 1].digitValue();
            if (n >= 1 && n <= args.size()) {
                out += args[n - 1];
                ++i;
                continue;
            }
        }
        out += translated[i];
    }
    return out;
}

constexpr int MaxDepth = 4;

bool TranslateLine(const QString& line, int depth, QString& out);

// What stands in a part's place may be a part itself ("built-in serial port,
// I/O port 0x3F8"); anything else stays.
QString Inner(const QString& text, int depth)
{
    QString out;
    return TranslateLine(text, depth + 1, out) ? out : text;
}

bool TranslateLine(const QString& line, int depth, QString& out)
{
    if (depth > MaxDepth || line.isEmpty())
        return false;
    for (const Part& p : Parts()) {
        const QRegularExpressionMatch m = p.Match.match(line);
        if (!m.hasMatch())
            continue;
        QStringList args;
        for (int n = 1; n <= 9; ++n) {
            const QString name = QString("a%1").arg(n);
            if (p.Match.namedCaptureGroups().contains(name))
                args << Inner(m.captured(name), depth);
            else
                args << QString("%%1").arg(n);
        }
        out = Fill(QCoreApplication::translate(kContext, p.Source), args);
        return true;
    }
    // "<device>: <part>": the device as it is (or a part, such as a choice
    // made in Ports), the rest translated.
    for (qsizetype at = line.indexOf(u": "); at > 0; at = line.indexOf(u": ", at + 1)) {
        QString rest;
        if (TranslateLine(line.mid(at + 2), depth + 1, rest)) {
            out = Inner(line.left(at), depth) + ": " + rest;
            return true;
        }
    }
    return false;
}

}  // namespace

QString LinkText(const QString& text)
{
    if (CurrentLanguage() == Language::English)
        return text;
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        QString out;
        if (TranslateLine(line, 0, out))
            line = out;
    }
    return lines.join(u'\n');
}

QString LinkText(const std::string& text)
{
    return LinkText(QString::fromStdString(text));
}

}  // namespace winlib
