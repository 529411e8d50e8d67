// A program's port list as a technician meets it: each port's tooltip names
// the device behind it, a simulated adapter plugged in while the window is
// open shows up at the next drop-down, an open reads the ports afresh, and
// the list's items, index and texts stay as they were.
// Built once per program (PROGRAM_HEADER, PROGRAM_FORM, PORT_LIST, OPEN_BUTTON).
#include PROGRAM_HEADER
#include "combo_box.h"
#include "dialogs.h"

#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

QString Shown(const winlib::TComboBox* list, int item)
{
    const QVariant tip = list->itemData(item, Qt::ToolTipRole);
    return tip.isValid() ? QTextDocumentFragment::fromHtml(tip.toString()).toPlainText() : QString();
}

QStringList Items(const winlib::TComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

class ProgramPortList : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int n = 1; n <= 8; ++n)
            ::unsetenv(("IO6_COM" + std::to_string(n)).c_str());
        dir = fs::temp_directory_path() / ("port_list_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        winlib::DialogHook::Install([](const QString&) { return true; });
        form = std::make_unique<PROGRAM_FORM>();
        form->show();
        form->ActivateNow();
        list = form->findChild<winlib::TComboBox*>(PORT_LIST);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        if (list)
            list->hidePopup();
        form.reset();
        winlib::DialogHook::Remove();
        for (int n = 1; n <= 8; ++n)
            ::unsetenv(("IO6_COM" + std::to_string(n)).c_str());
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    QString DropDown()
    {
        list->hidePopup();
        list->showPopup();
        return Shown(list, 2);
    }

    std::unique_ptr<PROGRAM_FORM> form;
    winlib::TComboBox* list = nullptr;
    fs::path dir;
    int master = -1, slave = -1;
};

TEST_F(ProgramPortList, AnAdapterPluggedInWhileTheWindowIsOpenShowsUpInTheList)
{
    const QStringList items = Items(list);
    const int index = list->currentIndex();
    const QString text = list->Text();
    EXPECT_EQ(items, (QStringList{"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"}));

    // A stable name for the adapter, as udev would give it, before it is there.
    const fs::path adapter = dir / "usb-Sim_Adapter-if00-port0";
    ::setenv("IO6_COM3", adapter.c_str(), 1);
    EXPECT_EQ(DropDown(), QString::fromStdString(adapter.string()) + " (IO6_COM3): not present");

    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    fs::create_symlink(name, adapter);
    EXPECT_EQ(DropDown(), QString::fromStdString(adapter.string()) + " (IO6_COM3)\n-> " + name);

    fs::remove(adapter);
    EXPECT_EQ(DropDown(), QString::fromStdString(adapter.string()) + " (IO6_COM3): not present");

    list->hidePopup();
    EXPECT_EQ(Items(list), items);
    EXPECT_EQ(list->currentIndex(), index);
    EXPECT_EQ(list->Text(), text);
    EXPECT_EQ(list->ItemIndex(), -1);  // looking is no choice
}

TEST_F(ProgramPortList, AnOpenReadsThePortsAfresh)
{
    const fs::path missing = dir / "ttyUSB9";
    ::setenv("IO6_COM1", missing.c_str(), 1);
    auto* open = form->findChild<QPushButton*>(OPEN_BUTTON);
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(Shown(list, 0), QString::fromStdString(missing.string()) + " (IO6_COM1): not present");
}

}  // namespace
