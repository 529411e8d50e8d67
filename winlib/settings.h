// What the tools' own windows keep between runs (the Line window's columns,
// splitter and size; the Ports dialog's choices): one file per user, shared
// by the four programs. The programs' own windows keep nothing.
//
// The file is the tools' own: it is written only while it is a plain file
// that holds nothing but what the tools write. A link (to a file of the
// user's, say), a file that is not text, or one with groups, keys or lines
// of someone else's is read where it can be and never written, so that the
// user's file stays as it was, byte for byte. A value that cannot be read
// stays in the file as it stands until the tools set that key again. Every
// write replaces the whole file at once (safe_file), so a failed write
// leaves the earlier file.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace winlib {

// One reading of the tools' settings, with the calls of the Qt settings
// class that the tools use. What is set or removed is written at sync(),
// and at the latest when the object goes, over the file as it is on disk
// then (another program may have changed other keys meanwhile).
class ToolSettingsFile {
public:
    explicit ToolSettingsFile(QString fileName);
    ~ToolSettingsFile();
    ToolSettingsFile(const ToolSettingsFile&) = delete;
    ToolSettingsFile& operator=(const ToolSettingsFile&) = delete;

    QString fileName() const { return file_; }

    // Keys are "Group/key", or "key" inside beginGroup("Group").
    void beginGroup(const QString& group);
    void endGroup();

    // A value that cannot be read gives fallback (Readable tells them apart).
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    bool contains(const QString& key) const;
    bool Readable(const QString& key) const;
    // The keys of the current group.
    QStringList childKeys() const;
    // Texts, numbers, sizes, points, rectangles and lists of them.
    void setValue(const QString& key, const QVariant& value);
    // A key, or a whole group.
    void remove(const QString& key);

    // Writes what was set and removed; false with the reason in why when
    // the file is not ours to write or the write failed (the file is then
    // as it was). True with nothing to write.
    bool sync(QString* why = nullptr);

    // Why the file is never written, in the user's language; empty when
    // it may be.
    QString Refusal() const { return refusal_; }
    // The keys ("Ports/Com1") whose values cannot be read.
    QStringList UnreadableKeys() const;

private:
    struct Op {
        QString Key;                   // full key, or a group for a removal
        std::optional<QString> Text;   // the value as the file holds it; none: remove
    };
    QString Full(const QString& key) const;

    QString file_;
    QStringList groups_;
    QMap<QString, QString> raw_;  // full key -> the value's text in the file
    QString refusal_;
    std::vector<Op> pending_;
};

// The tools' settings: Velmar/velmar-tools.ini in the user's configuration
// folder (~/.config, or $XDG_CONFIG_HOME; %APPDATA% on Windows), or in the
// folder given to KeepToolSettingsIn.
std::unique_ptr<ToolSettingsFile> ToolSettings();

// Sends the tools' settings to a folder of the caller's for the rest of the
// process (the user's own are then neither read nor written). Call before
// the first ToolSettings().
void KeepToolSettingsIn(const QString& folder);

// For tests: the text a value is kept as in the file, and back (nothing
// when it cannot be read).
QString SettingsText(const QVariant& value);
std::optional<QVariant> SettingsValue(const QString& text);

}  // namespace winlib
