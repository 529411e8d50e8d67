// The language of the tools' own texts: the Line and Trend windows, the
// reasons and notes the programs add, the port tooltips, the command line's
// help. Russian where the user's language is Russian, English otherwise.
// The programs' own captions, labels and messages are not translated: they
// read the same in every language.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace winlib {

enum class Language { English, Russian };

// The first of the user's languages, most wanted first (as
// QLocale::uiLanguages gives them: "ru-RU", "de", ...), that the tools have:
// Russian, or English, which the texts are written in. English when none is.
Language LanguageOf(const QStringList& uiLanguages);

// The system's choice: on Linux LANGUAGE, LC_ALL, LC_MESSAGES and LANG as
// QLocale::system() reads them, on Windows the user's display language. A C
// or POSIX locale means English, as it does for the system's own programs.
Language SystemLanguage();

// Texts translated from now on are in lang; the translation goes into the
// application when there is one, and TApplication takes it when it is made.
// False when lang's translation cannot be loaded (English then).
// In Russian, Qt's own texts (its buttons: "Cancel", "Yes") are Russian too
// once there is an application, from Qt's translation qtbase_ru.qm: on Linux
// where the system's Qt keeps its translations, on Windows from the
// translations folder beside the program.
bool UseLanguage(Language lang);
Language CurrentLanguage();

// Where Qt's own translations are looked for (on Windows it needs the
// application, being beside the program), and whether they are in use
// (false in English, and where qtbase_ru.qm is missing).
QString QtTranslationsFolder();
bool QtTranslationInUse();

// A text in the chosen language; also before the application exists (the
// command line is read before any window is possible). n fills "%n".
QString Translate(const char* context, const char* source, int n = -1);
std::string TranslateStd(const char* context, const char* source, int n = -1);

}  // namespace winlib
