// The window layer on the offscreen platform.
#include "winlib.h"
#include "rtl.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The form the tests drive. Its handlers write into public members, so a test can check what ran
// and in which order.
class Probe : public winlib::TForm {
public:
    Probe() : TForm("Probe")
    {
        // The conversion sits between the two steps, so text that is no integer leaves only
        // "before" in the list. The handler reads edit at click time, since edit is assigned only
        // further down.
        AddButton("Button1", "Go", 10, 10, 60, 25, [this] {
            steps << "before";
            rtl::StrToInt(edit->text().toStdString());
            steps << "after";
        });
        edit = AddEdit("Edit1", "x", 10, 40, 60, 21);
        // Records the index as it stands when the change is reported. The handler reads combo,
        // which is set only once AddCombo has returned, so it must not run during that call.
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
    // Without the hook a box would wait for an operator. The tests compare the recorded lists
    // exactly, so no record of an earlier test may remain.
    void SetUp() override { winlib::DialogHook::Install([](const QString&) { return true; }); }
    void TearDown() override { winlib::DialogHook::Remove(); }
};

TEST_F(WinlibTest, ActivationRunsOnceWhenTheWindowIsShown)
{
    Probe form;
    form.show();
    // Runs the event loop for a while, so that an activation that is queued is counted too.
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
    // The list keeps the failed click's "before"; the second click adds the pair.
    EXPECT_EQ(form.steps, (QStringList{"before", "before", "after"}));
}

TEST_F(WinlibTest, ComboIndexFollowsPickAndTyping)
{
    Probe form;
    // The starting text equals item 0, yet it is no pick.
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
    // Qt selects the first item added to an empty list, so that selection is undone here.
    combo.setCurrentIndex(-1);
    combo.setEditText("Com1");
    int calls = 0;
    combo.OnChange = [&] { ++calls; };
    QTest::keyClicks(combo.lineEdit(), "x");
    // Text set by the program is not typing. It now equals item 1, which Qt may select by itself
    // when editing finishes; neither calls nor ItemIndex may follow that.
    combo.setEditText("Com2");
    // What the edit box says when it loses focus (the window closing included).
    emit combo.lineEdit()->editingFinished();
    EXPECT_EQ(calls, 1);  // the typed "x" only
    EXPECT_EQ(combo.ItemIndex(), -1);
    // The handler refers to calls, which is destroyed before combo, so it is dropped first.
    combo.OnChange = nullptr;
}

TEST_F(WinlibTest, GridKeepsHeadingRowAndCells)
{
    Probe form;
    form.grid->SetCell(0, 0, "  N");
    form.grid->SetCell(2, 4, " 500");
    // The grid has rows 0 to 4, so this write must leave nothing to read back.
    form.grid->SetCell(1, 9, "out of range");
    EXPECT_EQ(form.grid->Cell(0, 0), "  N");
    EXPECT_EQ(form.grid->Cell(2, 4), " 500");
    EXPECT_EQ(form.grid->Cell(1, 3), "");
    EXPECT_EQ(form.grid->Cell(1, 9), "");
    form.grid->SetCell(2, 4, "");
    EXPECT_EQ(form.grid->Cell(2, 4), "");
}

TEST_F(WinlibTest, WarningIsAnsweredByTheHook)
{
    // Replaces the answer given in SetUp, so that both outcomes occur.
    winlib::DialogHook::Install([](const QString& t) { return t == "yes?"; });
    EXPECT_TRUE(winlib::WarningOkCancel(nullptr, "yes?"));
    EXPECT_FALSE(winlib::WarningOkCancel(nullptr, "no?"));
    EXPECT_EQ(winlib::DialogHook::Warnings(), (QStringList{"yes?", "no?"}));
}

}  // namespace

namespace {

TEST_F(WinlibTest, ToolWindowOpensByShortcutAndByTheBackgroundMenuOnly)
{
    Probe form;
    int opened = 0;
    QAction* a = form.AddToolWindow("Line…", QKeySequence("Ctrl+L"), [&] { ++opened; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    form.edit->setFocus();
    // The key goes to the edit box, which shows that the shortcut works while a child control has
    // the focus.
    QTest::keyClick(form.edit, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    // The form's background offers the action; the program's controls keep
    // their own behaviour (an edit its own menu).
    EXPECT_EQ(form.contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(form.actions().contains(a));
    EXPECT_EQ(form.edit->contextMenuPolicy(), Qt::DefaultContextMenu);
    a->trigger();
    EXPECT_EQ(opened, 2);
    // A handler that throws shows the error box like any other.
    QAction* bad = form.AddToolWindow("Bad", QKeySequence(), [] { throw std::runtime_error("no room"); });
    bad->trigger();
    EXPECT_EQ(winlib::DialogHook::Errors(), QStringList{"no room"});
}

}  // namespace
