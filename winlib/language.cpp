#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// The translations are built into the programs (i18n/): nothing to find
// beside them, in the package, in build/bin or on Windows. Linked from a
// static library, the resource is brought in by name.
static void BringInTranslations()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(velmar_i18n);
        return true;
    }();
    (void)done;
}

namespace winlib {

namespace {

struct State {
    Language lang = Language::English;
    // Kept for the whole run: the application holds on to it, and the
    // command line uses it before there is an application.
    QTranslator* translator = nullptr;
    bool loaded = false;
    // Qt's own texts (the buttons of its boxes and dialogs), loaded once
    // there is an application: they are seen only in windows.
    QTranslator* qt = nullptr;
    bool qtLoaded = false;
};

State& Current()
{
    static State state;
    return state;
}

}  // namespace

Language LanguageOf(const QStringList& uiLanguages)
{
    for (const QString& tag : uiLanguages) {
        const QString lang = tag.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        if (lang == u"ru")
            return Language::Russian;
        if (lang == u"en")
            return Language::English;
    }
    return Language::English;
}

Language SystemLanguage()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return Language::English;
    return LanguageOf(system.uiLanguages());
}

QString QtTranslationsFolder()
{
#ifdef Q_OS_WIN
    // Shipped beside the programs, as their plugins are.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}

bool UseLanguage(Language lang)
{
    State& s = Current();
    if (!s.translator)
        s.translator = new QTranslator;
    if (!s.qt)
        s.qt = new QTranslator;
    // What the application holds goes first; a changed language is loaded anew.
    if (QCoreApplication::instance()) {
        QCoreApplication::removeTranslator(s.translator);
        QCoreApplication::removeTranslator(s.qt);
    }
    bool ok = true;
    if (lang != s.lang || !s.loaded) {
        s.loaded = false;
        s.lang = Language::English;
        if (lang == Language::Russian) {
            BringInTranslations();
            ok = s.translator->load(QStringLiteral(":/i18n/velmar_ru.qm"));
            if (ok) {
                s.lang = lang;
                s.loaded = true;
            }
        }
    }
    if (s.loaded && QCoreApplication::instance()) {
        // Without Qt's own file its buttons stay English; ours still apply.
        if (!s.qtLoaded)
            s.qtLoaded = s.qt->load(QStringLiteral("qtbase_ru"), QtTranslationsFolder());
        if (s.qtLoaded)
            QCoreApplication::installTranslator(s.qt);
        QCoreApplication::installTranslator(s.translator);
    }
    return ok;
}

bool QtTranslationInUse()
{
    const State& s = Current();
    return s.loaded && s.qtLoaded && QCoreApplication::instance();
}

Language CurrentLanguage()
{
    return Current().lang;
}

QString Translate(const char* context, const char* source, int n)
{
    if (QCoreApplication::instance())
        return QCoreApplication::translate(context, source, nullptr, n);
    const State& s = Current();
    QString text = s.loaded ? s.translator->translate(context, source, nullptr, n) : QString();
    if (text.isNull())
        text = QString::fromUtf8(source);
    if (n >= 0)
        text.replace(QStringLiteral("%n"), QString::number(n));
    return text;
}

std::string TranslateStd(const char* context, const char* source, int n)
{
    return Translate(context, source, n).toStdString();
}

}  // namespace winlib
