// The one call that gives a window its tools: each in its place, in the
// order the operator finds them, and wired to the window's own parts.
#include "combo_box.h"
#include "dialogs.h"
#include "form.h"
#include "form_tools.h"
#include "line_window.h"
#include "ports_dialog.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A form with a link and a two-port combo box, which both tests hand to AttachTools. Its
// constructor adds no tool itself, so the tools the tests look for must come from that call.
class Host : public winlib::TForm {
public:
    Host() : TForm("Host"), link(io6::EventLinkProfile)
    {
        SetOuterSize(300, 200);
        ports = AddCombo("cci", {"Com1", "Com2"}, "Com1", 10, 10, 73, 21, {});
    }
    io6::TComLink link;
    winlib::TComboBox* ports;

protected:
    void FormActivate() override {}
};

class AttachTools : public ::testing::Test {
protected:
    void SetUp() override { winlib::DialogHook::Install([](const QString&) { return true; }); }
    // Install and Remove are static calls with no object to undo them, so the hook has to be taken
    // out here or it would stay for the next test.
    void TearDown() override { winlib::DialogHook::Remove(); }
};

// Keeps the order of the list, so comparing the result checks the places of the actions as well as
// their names.
QStringList Texts(const QList<QAction*>& actions)
{
    QStringList out;
    for (const QAction* a : actions)
        out << a->text();
    return out;
}

TEST_F(AttachTools, LineThenTheProgramsOwnThenPortsOnTheStripAndInTheMenu)
{
    Host form;
    int trends = 0;
    const winlib::AttachedTools tools = winlib::AttachTools(
        form, form.link,
        {.Protocol = linemon::PlainProtocol(form.link.Profile()),
         .PortList = form.ports,
         .Speed = [] { return 9600; },
         .ShowReason = [](const QString&) {},
         .Extra = {{"Trend…", QKeySequence("Ctrl+T"), [&] { ++trends; }}}});

    // The Extra entry is expected between the two built-in tools, and the menu and the strip must
    // both agree with this one list.
    const QStringList order{"Line…", "Trend…", "Ports…"};
    EXPECT_EQ(Texts(form.ToolMenu()->actions()), order);
    QStringList buttons;
    for (int i = 1; i <= 3; ++i) {
        // Buttons are found by name, numbered from 1: ToolButton1 must read Line…, ToolButton2
        // Trend… and ToolButton3 Ports….
        auto* b = form.ToolStrip()->findChild<QToolButton*>(QString("ToolButton%1").arg(i));
        ASSERT_NE(b, nullptr) << i;
        buttons << b->text();
    }
    EXPECT_EQ(buttons, order);

    // What came back is what the form holds, and each action opens its own.
    ASSERT_NE(tools.Line, nullptr);
    ASSERT_NE(tools.Ports, nullptr);
    EXPECT_EQ(tools.Line, form.findChild<winlib::LineMonitor*>("LineMonitor"));
    EXPECT_EQ(tools.Ports, form.findChild<winlib::PortsTool*>("PortsTool"));
    // Index 1 is Trend…. Its callback runs once, and the null checks below show that neither
    // attaching nor this action opened the other tools' windows.
    form.ToolMenu()->actions()[1]->trigger();
    EXPECT_EQ(trends, 1);
    EXPECT_EQ(tools.Line->Window(), nullptr);
    EXPECT_EQ(tools.Ports->Dialog(), nullptr);
}

TEST_F(AttachTools, ThePortListGetsItsTooltipsAndALostPortIsSaidInTheReasonLine)
{
    Host form;
    QStringList said;
    winlib::AttachTools(form, form.link,
                        {.Protocol = linemon::PlainProtocol(form.link.Profile()),
                         .PortList = form.ports,
                         .Speed = [] { return 9600; },
                         .ShowReason = [&](const QString& text) { said << text; }});
    // Host leaves ItemTip alone, so a callable found here was put in by AttachTools.
    EXPECT_TRUE(bool(form.ports->ItemTip));

    io6::LineEntry lost;
    lost.Dir = io6::LineDir::Rx;
    lost.Op = "ReadStr";
    lost.PortLost = true;
    form.link.Record().Add(lost);
    // Once per loss, however many exchanges find it.
    form.link.Record().Add(lost);
    // Two lost entries went in with nothing between them, yet one text is expected. ASSERT ends
    // the test before said[0] could be read from an empty list.
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith("Port lost")) << said[0].toStdString();
}

}  // namespace
