// A program's window as the Windows build draws it, on Qt's offscreen
// platform under Wine: the designer's controls where the control tables put
// them, the port list's tooltips from the Windows side of the link, a port
// that leads nowhere, the standard error box, an exception that crosses Qt's
// own code (one C++ runtime for the program and Qt), the line monitor, Qt's
// own buttons in Russian from the shipped translation, and cardbuf's trend.
// Built once per program, like window_scene.cpp.
//
// With --scene the program runs its window's session against its device on
// COM1 instead and prints what the window showed (window_exchange_test.cpp
// plays the far end from Linux and compares).
#include "window_scene.h"

#include PROGRAM_HEADER
#include "language.h"
#include "application.h"
#include "combo_box.h"
#include "dialogs.h"

#if CARDBUF_TREND
#include "trend_window.h"

#include <QtCharts/QChart>
#include <QtCharts/QLegend>

using cardbuf::TrendWindow;
#endif

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

struct Place {
    const char* name;
    int x, y, w, h;  // w, h < 0: as large as the caption needs
    const char* text;
};

struct Design {
    const char* caption;
    int outerWidth, outerHeight;
    std::vector<Place> controls;
    const char* portList;
    const char* openButton;
    const char* openLabel;  // where a failed open is said
    const char* openError;
    std::vector<const char*> commands;  // disabled until a good probe
};

// The control tables' positions where they give them; captions and texts everywhere.
Design TheDesign()
{
#if defined(SCENE_VELMAR_EVENT)
    return {"Halvex", 608, 418,
            {{"T", 32, 16, 137, 20, "Halvex Event"}, {"cci", 32, 48, 73, 21, "Com1"}, {"ComboBox1", 120, 48, 65, 21, "9600"},
             {"Label10", 24, 80, -1, -1, "Com:"}, {"Label18", 88, 80, -1, -1, "9600"}, {"Button15", 24, 104, 57, 25, "SetTime"},
             {"Button4", 120, 104, 65, 25, "Connect"}, {"Button16", 24, 144, 57, 25, "ReadTime"},
             {"Button27", 120, 144, 49, 25, "Res CE"}, {"Button26", 48, 184, 41, 25, "CE"}, {"Edit1", 120, 184, 41, 19, ""},
             {"Button28", 48, 224, 105, 25, "Read Event"}, {"Button1", 24, 272, 75, 25, "Save"},
             {"Edit2", 120, 272, 49, 21, "1"}, {"Label8", 16, 360, -1, -1, "ver.2.41"}, {"Dt", 208, 24, 337, 345, nullptr}},
            "cci", "Button4", "Label11", "Error open COM",
            {"Button15", "Button16", "Button27", "Button26", "Button28", "Button1"}};
#elif defined(SCENE_VELMAR_SET)
    return {"Orvel/KR-TSM Setting", 935, 554,
            {{"Label15", -1, -1, -1, -1, "CP"}, {"cci", -1, -1, -1, -1, "Com1"}, {"ComboBox1", -1, -1, -1, -1, "9600"},
             {"Button4", -1, -1, -1, -1, "Connect"}, {"Button2", -1, -1, -1, -1, "ReadFile"},
             {"Button5", -1, -1, -1, -1, "send->T"}, {"Label2", -1, -1, -1, -1, "B7"},
             {"Button18", -1, -1, -1, -1, "Read TimeOut"}, {"Label8", -1, -1, -1, -1, "ver.1.93 (03-11-16)"}},
            "cci", "Button4", "Label11", "Error open COM",
            {"Button9", "Button3", "Button15", "Button27", "Button26", "Button7", "Button6", "Button8", "Button10",
             "Button11", "Button12", "Button13", "Button18", "Button19", "Button14", "Button20", "Button21", "Button29",
             "Button1", "Button5"}};
#elif defined(SCENE_CARDBUF)
    return {"cardbuf", 744, 521,
            {{"Label1", 480, 32, -1, -1, "IDterminal"}, {"Edit17", 560, 24, 41, 21, "1"}, {"Cci", 168, 24, 73, 21, "ComPort"},
             {"ComboBox1", 264, 24, 65, 21, "9600"}, {"Label7", 280, 56, -1, -1, "V"}, {"Button4", 368, 24, 75, 25, "Open"},
             {"Label3", 368, 56, -1, -1, "Com"}, {"Label8", 24, 120, -1, -1, "N(card):"}, {"Edit1", 24, 144, 33, 21, "1"},
             {"Button1", 16, 176, 65, 25, "ReadID"}, {"ID", 96, 80, 625, 177, nullptr}, {"Label5", 32, 296, -1, -1, "Card"},
             {"Edit2", 32, 320, 41, 21, "1"}, {"Button2", 24, 352, 49, 25, "Start"}, {"Button3", 24, 384, 49, 25, "Stop"},
             {"Label2", 32, 424, -1, -1, "nb"}, {"Label6", 24, 456, -1, -1, "Count:"}, {"Dt", 96, 280, 625, 177, nullptr},
             {"Label11", 664, 464, -1, -1, "ver.1.07"}},
            "Cci", "Button4", "Label3", "Error open COM", {}};
#else
    return {"ПКЛ", 416, 368,
            {{"ComPort", -1, -1, -1, -1, "Com1"}, {"Button1", -1, -1, -1, -1, "Открыть"}, {"vb", -1, -1, -1, -1, "9600"},
             {"Label3", -1, -1, -1, -1, "ID:"}, {"Edit2", -1, -1, -1, -1, "1"}, {"Edit18", -1, -1, -1, -1, ""},
             {"Button4", -1, -1, -1, -1, "Поиск"}, {"Button3", -1, -1, -1, -1, "Чтение"}, {"Button6", -1, -1, -1, -1, "Стоп"},
             {"Label20", -1, -1, -1, -1, "Регистры:"}, {"Label19", -1, -1, -1, -1, "вер.1.07"},
             {"Label4", -1, -1, -1, -1, "1- ID, V"}, {"Button8", -1, -1, -1, -1, "Уст.0"}},
            "ComPort", "Button1", "Label1", "ErrOpenCom", {}};
#endif
}

QString TextOf(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return {};
}

class WindowOnWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        winlib::DialogHook::Install([](const QString&) { return true; });
        form = std::make_unique<PROGRAM_FORM>();
        form->show();
        form->ActivateNow();
        QTest::qWait(10);
    }
    void TearDown() override
    {
        form.reset();
        winlib::DialogHook::Remove();
    }
    template <class W = QWidget>
    W* Find(const char* name)
    {
        W* w = form->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    std::unique_ptr<PROGRAM_FORM> form;
    const Design design = TheDesign();
};

TEST_F(WindowOnWindows, OpensWithTheDesignersControlsWhereTheTablesPutThem)
{
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8(design.caption));
    // The client area of the designer's outer size with a classic frame.
    EXPECT_EQ(form->ClientSize(), QSize(design.outerWidth - 16, design.outerHeight - 39));
    for (const Place& p : design.controls) {
        QWidget* w = Find(p.name);
        if (!w)
            continue;
        EXPECT_TRUE(w->isVisible()) << p.name;
        if (p.x >= 0) {
            EXPECT_EQ(w->mapTo(form.get(), QPoint(0, 0)), QPoint(p.x, p.y)) << p.name;
        }
        if (p.w >= 0) {
            EXPECT_EQ(w->size(), QSize(p.w, p.h)) << p.name;
        }
        if (p.text) {
            EXPECT_EQ(TextOf(w), QString::fromUtf8(p.text)) << p.name;
        }
        // A label that sizes itself to its caption does so with the Windows
        // build's font too (the designer's fixed boxes keep their sizes).
        if (auto* l = qobject_cast<QLabel*>(w); l && p.w < 0 && !l->text().isEmpty()) {
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << p.name;
        }
    }
    for (const char* b : design.commands)
        if (auto* w = Find<QPushButton>(b)) {
            EXPECT_FALSE(w->isEnabled()) << b;
        }
}

TEST_F(WindowOnWindows, PortListOffersCom1ToCom8EachWithWhatWindowsHasBehindIt)
{
    auto* list = Find<winlib::TComboBox>(design.portList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 8);
    list->showPopup();
    for (int i = 0; i < 8; ++i) {
        const QString port = QString("COM%1").arg(i + 1);
        EXPECT_EQ(list->itemText(i), QString("Com%1").arg(i + 1));
        const QVariant tip = list->itemData(i, Qt::ToolTipRole);
        ASSERT_TRUE(tip.isValid()) << port.toStdString();
        const QString shown = QTextDocumentFragment::fromHtml(tip.toString()).toPlainText();
        // What Windows has registered under the port's own name.
        EXPECT_TRUE(shown.startsWith(port + ", the system's own port of that name")) << shown.toStdString();
    }
    list->hidePopup();
}

// The runner pins every COMn of the prefix to a link that leads nowhere.
TEST_F(WindowOnWindows, APortThatLeadsNowhereIsSaidAndSendsNothing)
{
    Find<QPushButton>(design.openButton)->click();
    EXPECT_EQ(Find<QLabel>(design.openLabel)->text(), design.openError);
    for (const char* b : design.commands)
        if (auto* w = Find<QPushButton>(b)) {
            EXPECT_FALSE(w->isEnabled()) << b;
        }
    EXPECT_TRUE(winlib::DialogHook::Errors().isEmpty());
}

// Thrown inside Qt's own dispatch, the exception unwinds through Qt's DLLs
// to the application's last-resort box: this needs one C++ runtime for both.
TEST_F(WindowOnWindows, AnExceptionThroughQtsDispatchReachesTheErrorBox)
{
    QTimer::singleShot(0, form.get(), [] { throw std::runtime_error("thrown through Qt"); });
    QTest::qWait(50);
    EXPECT_EQ(winlib::DialogHook::Errors(), QStringList{"thrown through Qt"});
    EXPECT_TRUE(form->isVisible());
}

TEST_F(WindowOnWindows, TheLineMonitorOpensByItsShortcutAndShowsTheFailedOpen)
{
    auto* open = Find<QPushButton>(design.openButton);
    open->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    open->setFocus();
    QTest::keyClick(open, Qt::Key_L, Qt::ControlModifier);
    QTest::qWait(100);
    QWidget* line = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != form.get() && w->isVisible() && w->windowTitle().startsWith(QString::fromUtf8("Line — ")))
            line = w;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->windowTitle(), QString::fromUtf8("Line — ") + winscene::Program());
    line->close();
}

// Qt's own buttons read Russian in a Russian session, from the translation
// shipped in translations/ beside the program; English otherwise.
TEST_F(WindowOnWindows, QtsOwnButtonsAreRussianInARussianSession)
{
    const QString folder = winlib::QtTranslationsFolder();
    EXPECT_EQ(QFileInfo(folder).absoluteFilePath(), QFileInfo(QApplication::applicationDirPath() + "/translations").absoluteFilePath());
    ASSERT_TRUE(winlib::UseLanguage(winlib::Language::Russian));
    EXPECT_TRUE(winlib::QtTranslationInUse()) << "no qtbase_ru.qm in " << folder.toStdString();
    {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("Отмена"));
        QMessageBox question(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(question.button(QMessageBox::No)->text(), QString::fromUtf8("&Нет"));
    }
    winlib::UseLanguage(winlib::Language::English);
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Cancel");
}

#if CARDBUF_TREND
// The Windows cardbuf has its trend: Ctrl+T opens it beside the form, with
// its span, its legend of the sixteen columns and Record….
TEST_F(WindowOnWindows, TheTrendOpensByItsShortcutWithItsRecording)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    auto* edit = Find<QLineEdit>("Edit2");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_T, Qt::ControlModifier);
    auto* trend = dynamic_cast<TrendWindow*>(form->findChild<QWidget*>("Trend"));
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->isVisible());
    EXPECT_TRUE(trend->isWindow());
    EXPECT_EQ(trend->windowTitle(), "cardbuf: trend");
    EXPECT_EQ(trend->findChild<QPushButton*>("Record")->text(), QString::fromUtf8("Record…"));
    EXPECT_EQ(trend->RecordStatus(), "Not recording");
    EXPECT_GE(trend->Chart()->legend()->markers().size(), 16);
    trend->close();
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--scene") == 0) {
        winlib::TApplication app(argc, argv);
        for (const auto& line : winscene::Run())
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    winlib::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
