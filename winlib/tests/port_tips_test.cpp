// Port lists' tooltips: read afresh at each drop-down and refresh, shown as
// plain text, and nothing else of the list changes.
#include "combo_box.h"
#include "dialogs.h"
#include "form.h"
#include "port_tips.h"

#include <QTest>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace {

const QStringList kPorts{"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"};

class PortForm : public winlib::TForm {
public:
    PortForm() : TForm("Ports")
    {
        cci = AddCombo("cci", kPorts, "Com1", 10, 10, 73, 21, [this] { changes << cci->ItemIndex(); });
        cci->setCurrentIndex(0);
    }
    winlib::TComboBox* cci;
    QList<int> changes;

protected:
    void FormActivate() override {}
};

// What the tooltip shows, markup taken off.
QString Shown(const winlib::TComboBox* list, int item)
{
    const QVariant tip = list->itemData(item, Qt::ToolTipRole);
    return tip.isValid() ? QTextDocumentFragment::fromHtml(tip.toString()).toPlainText() : QString();
}

struct ListState {
    QStringList Items;
    int Current;
    int ItemIndex;
    QString Text;
    bool operator==(const ListState&) const = default;
};

ListState StateOf(const winlib::TComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return {items, list->currentIndex(), list->ItemIndex(), list->Text()};
}

class PortTips : public ::testing::Test {
protected:
    void SetUp() override
    {
        winlib::DialogHook::Install([](const QString&) { return true; });
        winlib::AttachPortTips(form.cci, [this](int port) {
            ++reads;
            auto it = devices.find(port);
            return it == devices.end() ? "COM" + std::to_string(port) + ": nothing" : it->second;
        });
        form.show();
        QTest::qWait(10);
    }
    void TearDown() override
    {
        form.cci->hidePopup();
        winlib::DialogHook::Remove();
    }
    void DropDown()
    {
        form.cci->hidePopup();
        form.cci->showPopup();
    }

    PortForm form;
    std::map<int, std::string> devices{{1, "/dev/ttyS0"}};
    int reads = 0;
};

TEST_F(PortTips, EachDropDownReadsEveryPortAfresh)
{
    EXPECT_EQ(reads, 0);  // nothing is read before the list is opened
    DropDown();
    EXPECT_EQ(reads, 8);
    EXPECT_EQ(Shown(form.cci, 0), "/dev/ttyS0");
    EXPECT_EQ(Shown(form.cci, 2), "COM3: nothing");
    EXPECT_EQ(Shown(form.cci, 7), "COM8: nothing");

    // An adapter plugged in while the program runs, another pulled.
    devices[3] = "/dev/ttyUSB0\nUSB 0403:6001";
    devices.erase(1);
    DropDown();
    EXPECT_EQ(Shown(form.cci, 2), "/dev/ttyUSB0\nUSB 0403:6001");
    EXPECT_EQ(Shown(form.cci, 0), "COM1: nothing");

    // An open refreshes without the list being opened.
    devices[3] = "/dev/ttyUSB1";
    winlib::RefreshPortTips(form.cci);
    EXPECT_EQ(Shown(form.cci, 2), "/dev/ttyUSB1");
}

TEST_F(PortTips, TheListsTextsIndexesAndChangesStayAsTheyAre)
{
    const ListState before = StateOf(form.cci);
    DropDown();
    form.cci->hidePopup();
    winlib::RefreshPortTips(form.cci);
    EXPECT_EQ(StateOf(form.cci), before);
    EXPECT_TRUE(form.changes.isEmpty());  // tooltips are no choice

    form.cci->Pick(4);
    DropDown();
    form.cci->hidePopup();
    EXPECT_EQ(form.changes, QList<int>{4});
    EXPECT_EQ(form.cci->ItemIndex(), 4);
    EXPECT_EQ(form.cci->Text(), "Com5");

    // Typing still makes the index -1, and a refresh does not bring it back.
    QTest::keyClicks(form.cci->lineEdit(), "x");
    winlib::RefreshPortTips(form.cci);
    EXPECT_EQ(form.cci->ItemIndex(), -1);
    EXPECT_EQ(form.changes, (QList<int>{4, -1}));
    EXPECT_EQ(StateOf(form.cci).Items, kPorts);
}

TEST_F(PortTips, TheDevicesOwnStringsAreShownAsPlainText)
{
    devices[2] = "<b>Evil</b> & <i>co</i>\n/dev/ttyUSB0";
    DropDown();
    EXPECT_EQ(Shown(form.cci, 1), "<b>Evil</b> & <i>co</i>\n/dev/ttyUSB0");
}

TEST_F(PortTips, NamesThatWouldReadCutReorderedOrAsAnotherNameAreShownEscaped)
{
    const struct {
        const char* Name;
        std::string Description;
        QString Shown;
    } cases[] = {
        {"carriage return", "/dev/ttyUSB0\r/dev/ttyS0", "/dev/ttyUSB0\\r/dev/ttyS0"},
        {"escape and tab", "/tmp/a\x1b[2Jb\tc", "/tmp/a\\x1B[2Jb\\tc"},
        {"right-to-left override", "/tmp/\u202Evsc.exe", "/tmp/\\u202Evsc.exe"},
        {"bidi isolate and mark", "/tmp/a\u2067b\u200Fc", "/tmp/a\\u2067b\\u200Fc"},
        {"zero-width space", "/dev/ttyUSB\u200B0", "/dev/ttyUSB\\u200B0"},
        {"line separator and next line", "/tmp/a\u2028b\xC2\x85" "c", "/tmp/a\\u2028b\\u0085c"},
        {"bytes that are not UTF-8", "/tmp/\xFF\xC3(\xC0\xAF\xED\xA0\x80", "/tmp/\\xFF\\xC3(\\xC0\\xAF\\xED\\xA0\\x80"},
        {"a sequence cut at the end", "/tmp/\xE2\x82", "/tmp/\\xE2\\x82"},
        {"letters beyond ASCII stay", "/tmp/порт-é-\xF0\x9F\x94\x8C", QString::fromUtf8("/tmp/порт-é-\xF0\x9F\x94\x8C")},
        {"a line feed breaks the line", "/dev/ttyUSB0\nUSB 0403:6001", "/dev/ttyUSB0\nUSB 0403:6001"},
    };
    for (const auto& c : cases) {
        devices[2] = c.Description;
        DropDown();
        EXPECT_EQ(Shown(form.cci, 1).toStdString(), c.Shown.toStdString()) << c.Name;
    }
}

TEST(PortTipsFailing, ADescriptionThatFailsLeavesTheTooltipEmpty)
{
    PortForm form;
    winlib::AttachPortTips(form.cci, [](int port) -> std::string {
        if (port == 2)
            throw std::runtime_error("sysfs went away");
        return "/dev/ttyS" + std::to_string(port - 1);
    });
    EXPECT_NO_THROW(winlib::RefreshPortTips(form.cci));
    EXPECT_FALSE(form.cci->itemData(1, Qt::ToolTipRole).isValid());
    EXPECT_EQ(Shown(form.cci, 2), "/dev/ttyS2");
}

}  // namespace
