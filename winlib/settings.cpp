/*
 * Reads a small INI file into a map from full key to value text, decodes a value only when it is
 * asked for, and writes changes by replaying them over the file as it is then. Construction goes
 * through Look, which says whether the file may be written and fetches its bytes, and Parse, which
 * takes all of the content or refuses it. Setting and removing change the map at once and also
 * queue an operation. sync() takes a lock, runs Look and Parse again, applies the queue in order
 * and replaces the file with the text from Serialised.
 */
#include "settings.h"

#include "safe_file.h"
#include "safe_file_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QSize>
#include <QStringDecoder>

#include <mutex>

namespace winlib {

namespace {

// The groups the tools write, and the keys each may hold. A new group of
// the tools' goes here, or files that hold it are taken for someone else's.
struct Group {
    const char* Name;
    const char* Keys;  // a pattern for the whole key
};
// Names are compared exactly, case included, and a key must fit its group's pattern from end to
// end: Com1Echo passes under Ports, Com9 or com1 makes Parse refuse the whole file.
constexpr Group OurGroups[] = {
    {"Ports", "Com[1-8](Echo)?"},
    {"LineWindow", "[A-Za-z][A-Za-z0-9_]*"},
};

// Ours is a few hundred bytes; far more is not a file of the tools.
constexpr qint64 MaxSize = 64 * 1024;

// The context here has to stay the same as the one in the QT_TRANSLATE_NOOP marks around the
// messages, or their translations are not found.
QString Tr(const char* text)
{
    return QCoreApplication::translate("ToolSettings", text);
}

// Guards keptFolder, which ToolSettings() copies and KeepToolSettingsIn() replaces.
std::mutex folderMutex;
QString keptFolder;  // empty: the user's own

QString UserFolder()
{
#ifdef _WIN32
    QString appData = qEnvironmentVariable("APPDATA");
    if (appData.isEmpty())
        appData = QDir::homePath() + "/AppData/Roaming";
    return QDir::fromNativeSeparators(appData);
#else
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as it would make the place of the file depend on the
    // current directory.
    return !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + "/.config";
#endif
}

std::string NativePath(const QString& path)
{
#ifdef _WIN32
    return QDir::toNativeSeparators(path).toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

// A line of the file as a reason names it: short, without what cannot be shown.
QString Shown(const QString& line)
{
    QString s;
    for (const QChar c : line)
        s += c.isPrint() ? c : QChar(u'?');
    // A line of 100 characters becomes its first 40, the ellipsis and its last 12, so 53 in all.
    return s.size() > 60 ? s.left(40) + "…" + s.right(12) : s;
}

// The escapes of a value's text: \" \\ \n \r \t \xHHHH.
QString Escaped(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Four digits, zeros included, because SettingsValue takes up to four hex digits after
            // \x. With fewer, a following character such as "1" would be read as part of the code.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QString("\\x%1").arg(c.unicode(), 4, 16, QChar('0'));
            else
                out += c;
        }
    }
    return out;
}

QString ItemText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QSize: {
        const QSize s = v.toSize();
        return QString("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = v.toPoint();
        return QString("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    case QMetaType::QRect: {
        const QRect r = v.toRect();
        return QString("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    default:
        break;
    }
    QString s = v.toString();
    if (s.startsWith('@'))
        s.prepend('@');
    // Quoted where the bare text would read back otherwise.
    static const QRegularExpression plain(R"(^[^\s"\\,;=#\[\]]([^"\\,;=#\[\]\x00-\x1f\x7f]*[^\s"\\,;=#\[\]])?$)");
    if (s.isEmpty() || plain.match(s).hasMatch())
        return s;
    // Left bare, "a,b" would read back as two items, and " a" would lose its space to the
    // trimming.
    return "\"" + Escaped(s) + "\"";
}

// One item of a value's text, trimmed; nothing when it cannot be read.
std::optional<QVariant> ItemValue(const QString& item, bool quoted)
{
    // Only a bare item can stand for a size, point or rectangle; in quotes, "@Size(3 4)" is a text
    // like any other.
    if (!quoted && item.startsWith('@')) {
        if (item.startsWith("@@"))
            return QVariant(item.mid(1));
        static const QRegularExpression shape(R"(^@(Size|Point|Rect)\((-?\d+) (-?\d+)(?: (-?\d+) (-?\d+))?\)$)");
        const auto m = shape.match(item);
        if (!m.hasMatch())
            return std::nullopt;  // @Variant(…), @ByteArray(…): not what the tools write
        // Captures 2 to 5 are the numbers. The last two are empty for a size or point and leave
        // their zeros in n. A number too large for int clears ok, so the item counts as unreadable
        // instead of being cut to fit.
        bool ok = true;
        int n[4] = {};
        for (int i = 0; i < 4; ++i)
            if (!m.captured(i + 2).isEmpty()) {
                bool one = false;
                n[i] = m.captured(i + 2).toInt(&one);
                ok = ok && one;
            }
        const bool four = !m.captured(4).isEmpty();
        // The pattern lets each name have two or four numbers; this pairs them up, so "@Rect(1 2)"
        // and "@Size(1 2 3 4)" give nothing.
        if (!ok || (m.captured(1) == "Rect") != four)
            return std::nullopt;
        if (m.captured(1) == "Size")
            return QVariant(QSize(n[0], n[1]));
        if (m.captured(1) == "Point")
            return QVariant(QPoint(n[0], n[1]));
        return QVariant(QRect(n[0], n[1], n[2], n[3]));
    }
    // Numbers are not told apart from texts: 42 comes back as the text "42", which the caller
    // converts.
    return QVariant(item);
}

}  // namespace

QString SettingsText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        QStringList items;
        for (const QVariant& item : value.toList())
            items << ItemText(item);
        // One item alone would read back as a text, not a list.
        return items.size() == 1 ? items[0] + "," : items.join(", ");
    }
    return ItemText(value);
}

// Goes through the text once, collecting characters in item until a comma ends it. A bare item is
// trimmed, a quoted one kept to the character. The result is a single value unless a comma outside
// quotes was met, and a list otherwise.
std::optional<QVariant> SettingsValue(const QString& text)
{
    QVariantList items;
    QString item;
    bool quoted = false, inQuotes = false, any = false, trailingComma = false;
    const auto finish = [&]() -> bool {
        const QString t = quoted ? item : item.trimmed();
        const auto v = ItemValue(t, quoted);
        if (!v)
            return false;
        items << *v;
        item.clear();
        quoted = false;
        return true;
    };
    // An escape, in quotes or not: \n \r \t \xHHHH, or the character itself.
    const auto escape = [&](qsizetype& i) -> bool {
        // Steps i, which belongs to the loop below, from the backslash to the escaped character,
        // and leaves it on the last character used so that the loop's own increment moves past the
        // escape. A backslash at the very end makes the text unreadable.
        if (++i >= text.size())
            return false;
        const QChar e = text[i];
        switch (e.unicode()) {
        case 'n': item += '\n'; break;
        case 'r': item += '\r'; break;
        case 't': item += '\t'; break;
        case 'x': {
            // Takes one to four hex digits: in \x0041b, j stops after 0041, the item gets "A", and
            // b is then read as an ordinary character.
            qsizetype j = i + 1;
            while (j < text.size() && j < i + 5 && QStringLiteral("0123456789abcdefABCDEF").contains(text[j]))
                ++j;
            if (j == i + 1)
                return false;
            item += QChar(char16_t(text.mid(i + 1, j - i - 1).toUInt(nullptr, 16)));
            i = j - 1;
            break;
        }
        default: item += e;
        }
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else if (c == '\\') {
                if (!escape(i))
                    return std::nullopt;
            } else
                item += c;
            continue;
        }
        if (c == '"') {
            // A quote may open only at the start of an item, after spaces at most: both a"b" and
            // "a" "b" are unreadable. The spaces collected before it are dropped.
            if (!item.trimmed().isEmpty() || quoted)
                return std::nullopt;
            item.clear();
            quoted = inQuotes = true;
        } else if (c == ',') {
            if (!finish())
                return std::nullopt;
            any = true;
            trailingComma = true;
            // Skips the reset at the end of the loop, so that trailingComma is still set if the
            // text ends right here.
            continue;
        } else if (quoted) {
            if (!c.isSpace())
                return std::nullopt;  // text after the closing quote
        } else if (c == '\\') {
            if (!escape(i))
                return std::nullopt;
        } else {
            item += c;
        }
        trailingComma = false;
    }
    if (inQuotes)
        return std::nullopt;
    // Without a comma the value is not a list: "a" gives a text, while "a," goes on and gives a
    // list of one.
    if (!any)
        return ItemValue(quoted ? item : item.trimmed(), quoted);
    if (!trailingComma && !finish())  // "a," is a list of one
        return std::nullopt;
    // A list of texts alone comes back as a QStringList; one size, point or rectangle among them
    // makes it a QVariantList, which keeps the item types.
    QStringList texts;
    bool allTexts = true;
    for (const QVariant& v : items) {
        allTexts = allTexts && v.typeId() == QMetaType::QString;
        texts << v.toString();
    }
    return allTexts ? QVariant(texts) : QVariant(items);
}

// --- reading and writing the file -----------------------------------------------

namespace {

struct Content {
    // Keyed "Group/key". The values stay undecoded, which is how one that cannot be read is
    // written back as it stood.
    QMap<QString, QString> Raw;
    QString Refusal;  // the content is not the tools'
};

Content Parse(const QString& file, const QByteArray& bytes)
{
    Content c;
    // Drops the lines gathered so far as well, so a refused file gives no values at all, even when
    // only its last line is foreign.
    const auto refuse = [&](const QString& why) {
        c.Raw.clear();
        c.Refusal = why;
        return c;
    };
    // Stateless makes a character cut off at the end of the bytes count as an error, where the
    // decoder would otherwise wait for the rest of it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // The mark is looked for in the bytes because the decoder leaves it out of the text.
    bool binary = utf8.hasError() || bytes.startsWith("\xEF\xBB\xBF");
    for (const QChar ch : text)
        if ((ch.unicode() < 0x20 && ch != '\n' && ch != '\r' && ch != '\t') || ch.unicode() == 0x7f)
            binary = true;
    if (binary)
        return refuse(Tr(QT_TRANSLATE_NOOP("ToolSettings", "%1 is not a text file of these tools; it is left as it is "
                                                           "and nothing is written to it"))
                          .arg(QDir::toNativeSeparators(file)));
    const QStringList lines = text.split('\n');
    const Group* group = nullptr;
    QString groupName;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty())
            continue;
        const auto foreign = [&] {
            return refuse(Tr(QT_TRANSLATE_NOOP("ToolSettings", "%1, line %2, holds what these tools do not write (%3); the "
                                                               "file is left as it is and nothing is written to it"))
                              .arg(QDir::toNativeSeparators(file))
                              .arg(i + 1)
                              .arg(Shown(t)));
        };
        if (t.startsWith('[')) {
            if (!t.endsWith(']'))
                return foreign();
            groupName = t.mid(1, t.size() - 2);
            group = nullptr;
            for (const Group& g : OurGroups)
                if (groupName == QLatin1String(g.Name))
                    group = &g;
            if (!group)
                return foreign();
            continue;
        }
        const qsizetype eq = t.indexOf('=');
        // Refuses a line before the first heading, one without "=" and one with nothing before it.
        // Comment lines of an INI file are foreign too, since they fail here or at the key
        // pattern.
        if (!group || eq <= 0)
            return foreign();
        const QString key = t.left(eq).trimmed();
        const QRegularExpression keys(QRegularExpression::anchoredPattern(QLatin1String(group->Keys)));
        if (!keys.match(key).hasMatch())
            return foreign();
        // Splits at the first "=", so a value may hold more of them. Where a key comes twice, the
        // later line wins.
        c.Raw[groupName + "/" + key] = t.mid(eq + 1).trimmed();
    }
    return c;
}

QByteArray Serialised(const QMap<QString, QString>& raw)
{
    QByteArray out;
    QString group;
    // The map is sorted by full key, which keeps the keys of a group together, so one heading for
    // each change of group is enough. The order of lines and groups in an earlier file is not
    // kept.
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
        const qsizetype slash = it.key().indexOf('/');
        const QString g = it.key().left(slash);
        if (g != group) {
            if (!out.isEmpty())
                out += '\n';
            out += "[" + g.toUtf8() + "]\n";
            group = g;
        }
        out += (it.key().mid(slash + 1) + "=" + it.value()).toUtf8() + '\n';
    }
    return out;
}

struct OnDisk {
    bool Exists = false;
    QByteArray Bytes;
    // Does not mean that Bytes is empty: a link is refused for writing, yet what it leads to may
    // have been read.
    QString Refusal;  // not a file of ours to write (a link, not a plain file, too large, unreadable)
};

OnDisk Look(const QString& file)
{
    OnDisk d;
    const QFileInfo info(file);
    const QString shown = QDir::toNativeSeparators(file);
    // Comes before the test for existence, because exists() follows a link and would report one
    // that leads nowhere as no file at all.
    if (info.isSymLink() || info.isJunction() || info.isShortcut()) {
        d.Exists = true;
        d.Refusal = Tr(QT_TRANSLATE_NOOP("ToolSettings", "%1 is a link to %2; these tools write only a file of their "
                                                         "own there, so nothing is written (the file it leads to stays "
                                                         "as it is)"))
                        .arg(shown, QDir::toNativeSeparators(info.symLinkTarget()));
        // What it leads to is still read, where it is a plain file (a pipe
        // would hold the program) of the tools'.
        if (!info.isFile())
            return d;
    } else if (!info.exists()) {
        // A missing file is no refusal: it reads as empty, and sync() may create it.
        return d;
    } else if (!info.isFile()) {
        d.Exists = true;
        d.Refusal = Tr(QT_TRANSLATE_NOOP("ToolSettings", "%1 is not a plain file; nothing is written to it"))
                        .arg(shown);
        return d;
    }
    d.Exists = true;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        // A link keeps the reason it already has, here and for the size below.
        if (d.Refusal.isEmpty())
            d.Refusal = Tr(QT_TRANSLATE_NOOP("ToolSettings", "%1 could not be read (%2); nothing is written to it"))
                            .arg(shown, f.errorString());
        return d;
    }
    if (f.size() > MaxSize) {
        if (d.Refusal.isEmpty())
            d.Refusal = Tr(QT_TRANSLATE_NOOP("ToolSettings", "%1 is far larger than these tools write; it is left "
                                                             "as it is and nothing is written to it"))
                            .arg(shown);
        return d;
    }
    d.Bytes = f.read(MaxSize + 1);
    return d;
}

}  // namespace

ToolSettingsFile::ToolSettingsFile(QString fileName) : file_(std::move(fileName))
{
    const OnDisk d = Look(file_);
    Content c = Parse(file_, d.Bytes);
    raw_ = c.Raw;
    // What Look found goes before what Parse found. The values in raw_ are usable even when a link
    // is the reason for the refusal.
    refusal_ = !d.Refusal.isEmpty() ? d.Refusal : c.Refusal;
}

ToolSettingsFile::~ToolSettingsFile()
{
    // A failure here goes unreported; a caller who wants the reason calls sync() before the object
    // goes.
    sync();
}

void ToolSettingsFile::beginGroup(const QString& group)
{
    groups_ << group;
}

void ToolSettingsFile::endGroup()
{
    if (!groups_.isEmpty())
        groups_.removeLast();
}

QString ToolSettingsFile::Full(const QString& key) const
{
    return groups_.isEmpty() ? key : groups_.join('/') + "/" + key;
}

QVariant ToolSettingsFile::value(const QString& key, const QVariant& fallback) const
{
    const auto it = raw_.constFind(Full(key));
    if (it == raw_.cend())
        return fallback;
    const auto v = SettingsValue(*it);
    return v ? *v : fallback;
}

bool ToolSettingsFile::contains(const QString& key) const
{
    return raw_.contains(Full(key));
}

bool ToolSettingsFile::Readable(const QString& key) const
{
    const auto it = raw_.constFind(Full(key));
    return it != raw_.cend() && SettingsValue(*it).has_value();
}

QStringList ToolSettingsFile::childKeys() const
{
    const QString prefix = groups_.isEmpty() ? QString() : groups_.join('/') + "/";
    QStringList keys;
    // Keys that hold a further "/" belong to a deeper group and are left out. The rest come in
    // sorted order.
    for (auto it = raw_.cbegin(); it != raw_.cend(); ++it)
        if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains('/'))
            keys << it.key().mid(prefix.size());
    return keys;
}

QStringList ToolSettingsFile::UnreadableKeys() const
{
    QStringList keys;
    for (auto it = raw_.cbegin(); it != raw_.cend(); ++it)
        if (!SettingsValue(it.value()))
            keys << it.key();
    return keys;
}

// value() gives the new value at once, the disk only after sync(). The full key has to fit
// OurGroups, or the next reading would refuse the file that holds it.
void ToolSettingsFile::setValue(const QString& key, const QVariant& value)
{
    const QString full = Full(key);
    const QString text = SettingsText(value);
    raw_[full] = text;
    pending_.push_back({full, text});
}

void ToolSettingsFile::remove(const QString& key)
{
    const QString full = Full(key);
    raw_.remove(full);
    // With the "/" added, removing a group leaves alone another whose name only begins the same
    // way.
    raw_.removeIf([&](const auto& it) { return it.key().startsWith(full + "/"); });
    // Queued even when raw_ had no such key, since another program may have written it in the
    // meantime.
    pending_.push_back({full, std::nullopt});
}

bool ToolSettingsFile::sync(QString* why)
{
    if (pending_.empty())
        return true;
    const std::vector<Op> ops = std::move(pending_);
    pending_.clear();
    const QString shown = QDir::toNativeSeparators(file_);
    // The lock file lies beside the settings file, so the folder has to exist before the lock is
    // tried.
    QDir().mkpath(QFileInfo(file_).absolutePath());
    // The four programs may write at once: one at a time, each over what the
    // last one left.
    QLockFile lock(file_ + ".lock");
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000)) {
        if (why)
            *why = Tr(QT_TRANSLATE_NOOP("ToolSettings", "%1 could not be written: another program holds it"))
                       .arg(shown);
        return false;
    }
    // Read again only once the lock is held; what was read at construction may lack keys that
    // another program has written since, and writing from it would lose them.
    const OnDisk d = Look(file_);
    const Content c = Parse(file_, d.Bytes);
    refusal_ = !d.Refusal.isEmpty() ? d.Refusal : c.Refusal;
    if (!refusal_.isEmpty()) {
        if (why)
            *why = refusal_;
        return false;
    }
    QMap<QString, QString> next = c.Raw;
    // The order counts: removing a group and then setting one of its keys leaves just that key,
    // the other way round leaves none.
    for (const Op& op : ops) {
        if (op.Text) {
            next[op.Key] = *op.Text;
        } else {
            next.remove(op.Key);
            next.removeIf([&](const auto& it) { return it.key().startsWith(op.Key + "/"); });
        }
    }
    // From here on the object also sees what other programs wrote.
    raw_ = next;
    const QByteArray bytes = Serialised(next);
    if (d.Exists && bytes == d.Bytes)
        return true;
    // Removing keys from a file that is not there does not create an empty one.
    if (!d.Exists && next.isEmpty())
        return true;
    safefile::AtomicFile out;
    safefile::Failure failure;
    bool written = out.Open(NativePath(file_), &failure);
    if (written) {
        out.Write(std::string_view(bytes.constData(), size_t(bytes.size())));
        written = out.Commit(&failure);  // a failed write is said here, and leaves the earlier file
    }
    if (!written) {
        if (why)
            *why = Tr(QT_TRANSLATE_NOOP("ToolSettings", "%1 could not be written: %2"))
                       .arg(shown, safefile::ReasonText(failure));
        return false;
    }
    return true;
}

// Each call makes a new object that reads the file anew. The mutex is held just for copying the
// folder, not while reading.
std::unique_ptr<ToolSettingsFile> ToolSettings()
{
    QString folder;
    {
        std::lock_guard<std::mutex> hold(folderMutex);
        folder = keptFolder;
    }
    if (folder.isEmpty())
        folder = UserFolder();
    return std::make_unique<ToolSettingsFile>(folder + "/Velmar/velmar-tools.ini");
}

void KeepToolSettingsIn(const QString& folder)
{
    {
        // An empty folder switches back to the user's own.
        std::lock_guard<std::mutex> hold(folderMutex);
        keptFolder = folder;
    }
    // Qt's own dialogs keep their settings there too, out of the user's.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // A folder apart from the user scope's, so that the two scopes do not share one file.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder + "/system");
}

}  // namespace winlib
