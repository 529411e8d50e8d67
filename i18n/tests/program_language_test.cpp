// One program in the language its start-up chose from the environment that
// the test runs in (a Russian locale, or another): the tools' own texts in
// it, the program's own captions, labels and messages exactly as an English
// run shows them. Built once for each program (program_form.h names it);
// VELMAR_EXPECT_LANGUAGE says which language the environment stands for.
#include "program_form.h"

#include "language.h"
#include "line_window.h"
#include "settings.h"
#include "application.h"
#include "dialogs.h"
#include "form.h"
#include "reason_line.h"
#include "string_grid.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using winlib::Language;

// Where each program shows a failed open: its button, the label the
// program's own text goes to, that text, and the line we add the reason in.
struct Program {
    const char* Name;
    const char* Open;
    const char* Failure;
    const char* FailureText;
    const char* Reason;
    const char* Ports;
};

const Program kPrograms[] = {
    {"velmar_event", "Button4", "Label11", "Error open COM", "LinkReason", "cci"},
    {"velmar_set", "Button4", "Label11", "Error open COM", "PortError", "cci"},
    {"cardbuf", "Button4", "Label3", "Error open COM", "Status", "Cci"},
    {"pkl_set", "Button1", "Label1", "ErrOpenCom", "PortError", "ComPort"},
};

const Program& This()
{
    for (const Program& p : kPrograms)
        if (QString(p.Name) == VELMAR_PROGRAM)
            return p;
    std::abort();
}

Language Expected()
{
    return qgetenv("VELMAR_EXPECT_LANGUAGE") == "ru" ? Language::Russian : Language::English;
}

bool Russian()
{
    return Expected() == Language::Russian;
}

// What a text is in the language of the run.
QString Say(const char* english, const char* russian)
{
    return Russian() ? QString::fromUtf8(russian) : QString::fromUtf8(english);
}

// Every text of the program's own window, by the control's name: labels,
// buttons, radio buttons, edits, lists with their items, grid headings, the
// caption. Our reason lines and the tools' strip are left out (they are ours
// to translate), and so are the tool windows the form owns.
std::map<QString, QString> OwnTexts(winlib::TForm& form)
{
    std::map<QString, QString> texts;
    texts["(caption)"] = form.windowTitle();
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (w->window() != &form || w->objectName().isEmpty() || dynamic_cast<winlib::TReasonLine*>(w))
            continue;
        if (form.ToolStrip() && (w == form.ToolStrip() || form.ToolStrip()->isAncestorOf(w)))
            continue;
        if (qobject_cast<QComboBox*>(w->parentWidget()))
            continue;  // a list's own edit box: the list says its text
        const QString name = w->objectName();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            texts[name] = l->text();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            texts[name] = b->text();
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            texts[name] = e->text();
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            QStringList items;
            for (int i = 0; i < c->count(); ++i)
                items << c->itemText(i);
            texts[name] = c->currentText() + " [" + items.join('|') + "]";
        } else if (auto* g = dynamic_cast<winlib::TStringGrid*>(w)) {
            QStringList headings;
            for (int c = 0; c < g->ColCount(); ++c)
                headings << g->Cell(c, 0);
            for (int r = 1; r < g->RowCount(); ++r)
                headings << g->Cell(0, r);
            texts[name] = headings.join('|');
        }
    }
    return texts;
}

class ProgramLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // A port that is a plain file, and one that is not there.
        notAPort_ = dir_.filePath("not-a-port");
        std::ofstream(notAPort_.toStdString()) << "x";
        ::setenv("IO6_COM1", notAPort_.toLocal8Bit().constData(), 1);
        ::setenv("IO6_COM2", "/nonexistent/velmar-language-port", 1);
        winlib::DialogHook::Install([](const QString&) { return false; });
    }
    void TearDown() override
    {
        winlib::UseLanguage(Expected());
        winlib::DialogHook::Remove();
        ::unsetenv("IO6_COM1");
        ::unsetenv("IO6_COM2");
    }

    // The window as it opens, then Open or Connect on the plain file.
    static void OpenOnAFile(Form& form)
    {
        form.ActivateNow();
        form.findChild<QPushButton*>(This().Open)->click();
    }

    static QString Reason(Form& form)
    {
        return form.findChild<winlib::TReasonLine*>(This().Reason)->Whole();
    }

    static QString PortTip(Form& form, int item)
    {
        return form.findChild<QComboBox*>(This().Ports)->itemData(item, Qt::ToolTipRole).toString();
    }

    QTemporaryDir dir_;
    QString notAPort_;
};

TEST(StartUp, TakesTheLanguageOfTheEnvironment)
{
    EXPECT_EQ(winlib::CurrentLanguage(), Expected());
    EXPECT_EQ(winlib::SystemLanguage(), Expected());
}

TEST_F(ProgramLanguage, TheProgramsOwnTextsReadAsInEnglishAndOurReasonInTheUsersLanguage)
{
    Form form;
    OpenOnAFile(form);
    const std::map<QString, QString> texts = OwnTexts(form);
    const QString reason = Reason(form);
    const QString tip = PortTip(form, 1);

    winlib::UseLanguage(Language::English);
    Form english;
    OpenOnAFile(english);
    const std::map<QString, QString> englishTexts = OwnTexts(english);

    // The same controls with the same texts, after a failed open as well.
    EXPECT_EQ(texts, englishTexts);
    EXPECT_GT(texts.size(), 10u);
    EXPECT_EQ(texts.at(This().Failure), This().FailureText);

    // Beside it, our reason: the file as it is, the words in the language
    // of the run.
    EXPECT_TRUE(reason.startsWith(notAPort_ + ": ")) << reason.toStdString();
    EXPECT_TRUE(reason.endsWith(Say("not a serial device", "не последовательный порт"))) << reason.toStdString();
    EXPECT_EQ(Russian(), reason != Reason(english));
    // The tooltip of a port whose device is not there.
    EXPECT_TRUE(tip.contains("/nonexistent/velmar-language-port")) << tip.toStdString();
    EXPECT_TRUE(tip.contains(Say(": not present", ": нет в системе"))) << tip.toStdString();
}

TEST_F(ProgramLanguage, TheToolWindowsSpeakTheUsersLanguage)
{
    Form form;
    form.show();
    form.ActivateNow();
    // The form's menu of tool windows; the Line window and the trend are
    // opened from it.
    QStringList opens{Say("Line…", "Линия…")};
    if (QString(VELMAR_PROGRAM) == "cardbuf")
        opens << Say("Trend…", "Тренд…");
    QStringList actions;
    for (QAction* a : form.actions()) {
        actions << a->text();
        if (opens.contains(a->text()))
            a->trigger();
        if (Russian()) {
            EXPECT_TRUE(a->text().contains(QRegularExpression("[а-яА-Я]"))) << a->text().toStdString();
        }
    }
    for (const QString& open : opens)
        EXPECT_TRUE(actions.contains(open)) << open.toStdString();
    // The strip under the window shows the same tools in the same words.
    QStringList strip;
    for (QAbstractButton* b : form.ToolStrip()->findChildren<QAbstractButton*>())
        strip << b->text();
    EXPECT_EQ(strip, actions);

    auto* line = form.findChild<winlib::LineWindow*>("LineWindow");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->windowTitle(), Say("Line — ", "Линия — ") + VELMAR_PROGRAM);
    const struct {
        const char* Name;
        const char* English;
        const char* Russian;
    } buttons[] = {
        {"LinePause", "Pause", "Пауза"},
        {"LineClear", "Clear", "Очистить"},
        {"LineSave", "Save…", "Сохранить…"},
        {"LineErrorsOnly", "Errors only", "Только ошибки"},
    };
    for (const auto& b : buttons)
        EXPECT_EQ(line->findChild<QAbstractButton*>(b.Name)->text(), Say(b.English, b.Russian)) << b.Name;
    QStringList heads;
    const QAbstractItemModel* model = line->findChild<QTableView*>("LineTable")->model();
    for (int c = 0; c < model->columnCount(); ++c)
        heads << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(heads.join('|'), Say("Time|Δ ms|Dir|Hex|Text|Meaning", "Время|Δ мс|Напр.|Hex|Текст|Расшифровка"));
    const QString status = line->findChild<QLabel*>("LineStatus")->text();
    EXPECT_TRUE(status.startsWith(Say("0 entries in view", "0 записей в окне"))) << status.toStdString();

    std::vector<QWidget*> tools{line};
    if (auto* trend = form.findChild<QWidget*>("Trend")) {
        tools.push_back(trend);
        EXPECT_EQ(trend->windowTitle(), Say("cardbuf: trend", "cardbuf: тренд"));
        EXPECT_EQ(trend->findChild<QPushButton*>("Record")->text(), Say("Record…", "Записать…"));
        EXPECT_EQ(trend->findChild<QLabel*>("RecordStatus")->text(), Say("Not recording", "Запись не ведётся"));
    }

    // Longer words cut nothing: every tool window opens at least as wide as
    // its controls want, and each button and list gets the width of its text.
    for (QWidget* tool : tools) {
        ASSERT_TRUE(tool->isVisible()) << tool->objectName().toStdString();
        EXPECT_GE(tool->width(), tool->minimumSizeHint().width()) << tool->objectName().toStdString();
        for (QWidget* w : tool->findChildren<QWidget*>()) {
            if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w))
                continue;
            if (w->isVisible()) {
                EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QTemporaryDir settings;
    winlib::KeepToolSettingsIn(settings.path());
    // The start-up of every program: the language comes from the
    // environment, as the application is made.
    winlib::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
