// The tools' settings file as the programs read it at start: the file's
// bytes under the name the tools use, read through the same settings object,
// and every value taken the ways the Line window and the Ports dialog take
// theirs (sizes, lists of numbers, port choices checked as typed ones).
// Input: the file's bytes.
#include "port_choice.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSize>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> folder;
int runs = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_settings_file";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    folder = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // A folder for each input: the settings object keeps what it read of a
    // file for as long as the file seems unchanged, and a new file of the
    // same size in the same millisecond would seem so.
    const QString sub = folder->path() + "/" + QString::number(++runs);
    winlib::KeepToolSettingsIn(sub);
    const QString fileName = winlib::ToolSettings()->fileName();
    QDir().mkpath(QFileInfo(fileName).path());
    {
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(bytes), qint64(size));
    }
    auto settings = winlib::ToolSettings();
    // The Ports dialog's choices.
    for (int n = 1; n <= 8; ++n) {
        const QVariant v = settings->value(QString("Ports/Com%1").arg(n));
        if (v.typeId() == QMetaType::QString) {
            std::string normalized, why;
            (void)io6::CheckPortChoice(v.toString().toStdString(), normalized, why);
        }
    }
    // The Line window's layout.
    settings->beginGroup("LineWindow");
    (void)settings->value("size").toSize();
    for (const char* key : {"columns", "splitter"})
        for (const QVariant& v : settings->value(key).toList())
            (void)v.toInt();
    settings->endGroup();
    // Every key of the tools' groups, whatever it holds, and what could not be read.
    for (const char* group : {"Ports", "LineWindow"}) {
        settings->beginGroup(group);
        for (const QString& key : settings->childKeys()) {
            const QVariant v = settings->value(key);
            (void)settings->Readable(key);
            (void)v.toString();
            (void)v.toList();
            (void)v.toByteArray();
        }
        settings->endGroup();
    }
    (void)settings->UnreadableKeys();
    (void)settings->Refusal();
    settings.reset();
    QDir(sub).removeRecursively();
    return 0;
}
