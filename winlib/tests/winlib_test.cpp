// The window layer on the offscreen platform.
#include "combo_box.h"
#include "dialogs.h"
#include "form.h"
#include "label.h"
#include "string_grid.h"
#include "rtl.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class Probe : public winlib::TForm {
public:
    Probe() : TForm("Probe")
    {
        AddButton("Button1", "Go", 10, 10, 60, 25, [this] {
            steps << "before";
            rtl::StrToInt(edit->text().toStdString());
            steps << "after";
        });
        edit = AddEdit("Edit1", "x", 10, 40, 60, 21);
        combo = AddCombo("cci", {"Com1", "Com2", "Com3"}, "Com1", 10, 70, 73, 21, [this] {
            changes << combo->ItemIndex();
        });
        grid = AddGrid("Dt", 3, 5, 1, 100, 10, 200, 120);
    }
    int activations = 0;
    QStringList steps;
    QList<int> changes;
    QLineEdit* edit;
    winlib::TComboBox* combo;
    winlib::TStringGrid* grid;

protected:
    void FormActivate() override { ++activations; }
};

class WinlibTest : public ::testing::Test {
protected:
    void SetUp() override { winlib::DialogHook::Install([](const QString&) { return true; }); }
    void TearDown() override { winlib::DialogHook::Remove(); }
};

TEST_F(WinlibTest, ActivationRunsOnceWhenTheWindowIsShown)
{
    Probe form;
    form.show();
    QTest::qWait(20);
    form.ActivateNow();
    form.hide();
    form.show();
    QTest::qWait(20);
    EXPECT_EQ(form.activations, 1);
}

TEST_F(WinlibTest, AnExceptionStopsTheHandlerAndShowsItsMessage)
{
    Probe form;
    auto* b = form.findChild<QPushButton*>("Button1");
    ASSERT_NE(b, nullptr);
    b->click();
    EXPECT_EQ(form.steps, QStringList{"before"});
    ASSERT_EQ(winlib::DialogHook::Errors().size(), 1);
    EXPECT_EQ(winlib::DialogHook::Errors()[0], "'x' is not a valid integer value");
    form.edit->setText("5");
    b->click();
    EXPECT_EQ(form.steps, (QStringList{"before", "before", "after"}));
}

TEST_F(WinlibTest, ComboIndexFollowsPickAndTyping)
{
    Probe form;
    EXPECT_EQ(form.combo->ItemIndex(), -1);
    EXPECT_EQ(form.combo->Text(), "Com1");
    form.combo->Pick(2);
    EXPECT_EQ(form.combo->Text(), "Com3");
    QTest::keyClicks(form.combo->lineEdit(), "9");
    EXPECT_EQ(form.changes, (QList<int>{2, -1}));
}

TEST_F(WinlibTest, LeavingTheEditBoxIsNoPick)
{
    winlib::TComboBox combo(nullptr);
    combo.addItems({"Com1", "Com2"});
    combo.setCurrentIndex(-1);
    combo.setEditText("Com1");
    int calls = 0;
    combo.OnChange = [&] { ++calls; };
    QTest::keyClicks(combo.lineEdit(), "x");
    combo.setEditText("Com2");
    // What the edit box says when it loses focus (the window closing included).
    emit combo.lineEdit()->editingFinished();
    EXPECT_EQ(calls, 1);  // the typed "x" only
    EXPECT_EQ(combo.ItemIndex(), -1);
    combo.OnChange = nullptr;
}

TEST_F(WinlibTest, GridKeepsHeadingRowAndCells)
{
    Probe form;
    form.grid->SetCell(0, 0, "  N");
    form.grid->SetCell(2, 4, " 500");
    form.grid->SetCell(1, 9, "out of range");
    EXPECT_EQ(form.grid->Cell(0, 0), "  N");
    EXPECT_EQ(form.grid->Cell(2, 4), " 500");
    EXPECT_EQ(form.grid->Cell(1, 3), "");
    EXPECT_EQ(form.grid->Cell(1, 9), "");
    form.grid->SetCell(2, 4, "");
    EXPECT_EQ(form.grid->Cell(2, 4), "");
}

TEST_F(WinlibTest, AGridKeepsTheDesignersColumnWidthsAndRowHeightInAWideFont)
{
    // A wider font than the designer's (as where the designer's is missing)
    // must not widen the columns: the grid would no longer show them all.
    Probe form;
    QFont wide = form.grid->font();
    wide.setPixelSize(24);
    form.grid->setFont(wide);
    form.grid->horizontalHeader()->setFont(wide);
    form.grid->SetColWidths({20, 25, 30});
    form.grid->SetDefaultRowHeight(12);
    form.show();
    EXPECT_EQ(form.grid->columnWidth(0), 20);
    EXPECT_EQ(form.grid->columnWidth(1), 25);
    EXPECT_EQ(form.grid->columnWidth(2), 30);
    EXPECT_EQ(form.grid->rowHeight(0), 12);
}

// A widget's picture in its own (logical) pixels, whatever the screen's
// scale: each pixel one the widget drew, not a blend.
inline QImage Picture(QWidget* w)
{
    return w->grab().toImage().scaled(w->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The darkest pixel of r in a picture, 0 black to 1 white (relative
// luminance of the sRGB values).
double Darkest(const QImage& picture, const QRect& r)
{
    double darkest = 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            darkest = std::min(darkest, 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF());
        }
    return darkest;
}

TEST_F(WinlibTest, AGridDrawsAMinusAndTheDashesOfAnEmptyCellAsDarkAsItsDigits)
{
    // In the programs' font: a face drawn without hinting puts a minus
    // between two pixel rows, light grey, and "-1" reads as "1".
    // The offscreen platform of the Windows build has no fonts (it draws
    // boxes); run this there with -platform windows on a display.
    if (QFontInfo(QApplication::font()).family().isEmpty())
        GTEST_SKIP() << "no fonts on the " << QGuiApplication::platformName().toStdString() << " platform";
    Probe form;
    form.grid->setFont(QApplication::font());
    form.grid->SetColWidths({60, 60, 60});
    form.grid->SetCell(0, 1, "-");
    form.grid->SetCell(1, 1, " --");
    form.grid->SetCell(2, 1, "1");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage picture = Picture(form.grid->viewport());
    for (int c = 0; c < 3; ++c) {
        // The cell's inside, without its grid lines.
        const QRect cell = form.grid->visualRect(form.grid->model()->index(0, c)).adjusted(1, 1, -2, -2);
        SCOPED_TRACE(form.grid->Cell(c, 1).toStdString() + " in " + QFontInfo(form.grid->font()).family().toStdString());
        EXPECT_LT(Darkest(picture, cell), 0.5);
    }
}

TEST_F(WinlibTest, WarningIsAnsweredByTheHook)
{
    winlib::DialogHook::Install([](const QString& t) { return t == "yes?"; });
    EXPECT_TRUE(winlib::WarningOkCancel(nullptr, "yes?"));
    EXPECT_FALSE(winlib::WarningOkCancel(nullptr, "no?"));
    EXPECT_EQ(winlib::DialogHook::Warnings(), (QStringList{"yes?", "no?"}));
}

}  // namespace

namespace {

// The form as a program builds it, with a label, a button, an edit and a
// grid in the designer's client area.
class ToolForm : public Probe {
public:
    ToolForm()
    {
        label = AddLabel("Label1", "Com:", 10, 100);
        SetOuterSize(420, 300);
    }
    winlib::TLabel* label;
};

// Each control of the form (the tools' strip left out) with its place.
QStringList Places(QWidget& form)
{
    QStringList out;
    for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->objectName() != "ToolStrip" && !w->isWindow())
            out << QString("%1 %2,%3 %4x%5")
                       .arg(w->objectName())
                       .arg(w->x())
                       .arg(w->y())
                       .arg(w->width())
                       .arg(w->height());
    out.sort();
    return out;
}

// Right-clicks w at its middle and says whether the tools' menu came up (and
// closes whatever came up). The window hands the widget under the pointer a
// context-menu event, as here; Qt passes it on to the parents while it is
// not taken.
bool MenuOnRightClick(winlib::TForm& form, QWidget* w)
{
    const QPoint at = w->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QCoreApplication::sendEvent(w, &click);
    QCoreApplication::processEvents();
    const bool shown = form.ToolMenu()->isVisible();
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    form.ToolMenu()->hide();
    return shown;
}

TEST_F(WinlibTest, ToolsAreInSightOnAStripUnderTheClientAreaThatKeepsItsControls)
{
    ToolForm form;
    const QStringList before = Places(form);
    EXPECT_EQ(form.size(), QSize(420 - 16, 300 - 39));
    int lines = 0, ports = 0;
    QAction* line = form.AddToolWindow("Line…", QKeySequence("Ctrl+L"), [&] { ++lines; });
    form.AddToolWindow("Ports…", QKeySequence("Ctrl+P"), [&] { ++ports; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The client area and every control in it as they were; the window is
    // taller by the strip, which lies under the client area, over nothing.
    const QSize client(420 - 16, 300 - 39);
    EXPECT_EQ(form.ClientSize(), client);
    EXPECT_EQ(Places(form), before);
    QWidget* strip = form.ToolStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->geometry(), QRect(0, client.height(), client.width(), strip->height()));
    EXPECT_EQ(form.size(), QSize(client.width(), client.height() + strip->height()));
    EXPECT_GE(strip->height(), strip->fontMetrics().height());
    EXPECT_LE(strip->height(), 40);  // a thin strip

    // A button a tool, its text whole, the shortcut in its tooltip; a click
    // opens the tool.
    const QList<QToolButton*> buttons = strip->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    const struct {
        const char* text;
        const char* key;
    } expected[] = {{"Line…", "Ctrl+L"}, {"Ports…", "Ctrl+P"}};
    for (int i = 0; i < 2; ++i) {
        QToolButton* b = buttons[i];
        EXPECT_EQ(b->objectName(), QString("ToolButton%1").arg(i + 1));
        EXPECT_EQ(b->text(), QString::fromUtf8(expected[i].text));
        EXPECT_TRUE(b->toolTip().contains(expected[i].key)) << b->toolTip().toStdString();
        EXPECT_TRUE(b->isVisible());
        EXPECT_GE(b->width(), b->sizeHint().width());
        EXPECT_TRUE(strip->rect().contains(b->geometry()));
    }
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(ports, 1);

    // The shortcut from any control of the form.
    form.activateWindow();
    form.edit->setFocus();
    QTest::keyClick(form.edit, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(lines, 2);
    line->trigger();
    EXPECT_EQ(lines, 3);

    // A resized window keeps the strip under the client area, across it.
    form.resize(form.width() + 50, form.height());
    EXPECT_EQ(strip->geometry(), QRect(0, client.height(), form.width(), strip->height()));
}

TEST_F(WinlibTest, ARightClickAnywhereWithoutAMenuOfItsOwnOffersTheTools)
{
    ToolForm form;
    form.AddToolWindow("Line…", QKeySequence("Ctrl+L"), [] {});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.ToolMenu()->actions().size(), 1);
    QWidget* disabled = form.findChild<QPushButton*>("Button1");
    disabled->setEnabled(false);
    const struct {
        const char* what;
        QWidget* target;
        bool menu;
    } cases[] = {
        {"the background", &form, true},
        {"a label", form.label, true},
        {"a disabled button", disabled, true},
        {"a grid's cells", form.grid->viewport(), true},
        {"a grid's heading", form.grid->horizontalHeader()->viewport(), true},
        {"the strip", form.ToolStrip(), true},
        {"an edit, which has its own", form.edit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MenuOnRightClick(form, c.target), c.menu);
    }
}

TEST_F(WinlibTest, AToolThatThrowsShowsTheErrorBox)
{
    ToolForm form;
    QAction* bad = form.AddToolWindow("Bad", QKeySequence(), [] { throw std::runtime_error("no room"); });
    EXPECT_EQ(form.ToolStrip()->findChild<QToolButton*>()->toolTip(), "Bad");
    bad->trigger();
    EXPECT_EQ(winlib::DialogHook::Errors(), QStringList{"no room"});
}

}  // namespace
