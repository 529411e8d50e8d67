// For window tests: a program and its Ports dialog. Choices stored as any of
// the four programs stores them are read when the window is built; Ctrl+P
// opens the dialog; a Test leaves the program's own open
// port alone and opens another at the program's current speed; OK names the
// new choice in the program's port list at once.
#pragma once

#include "line.h"
#include "port_choice.h"
#include "ports_dialog.h"
#include "settings.h"
#include "combo_box.h"
#include "form.h"
#include "reason_line.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace testsupport {

// Stores choices in the tools' settings (the test run's own folder), and
// takes them away again, from the file and from this process.
class StoredPortChoices {
public:
    explicit StoredPortChoices(const std::map<int, std::string>& choices)
    {
        QString why;
        EXPECT_TRUE(winlib::SavePortChoices(choices, &why)) << why.toStdString();
    }
    ~StoredPortChoices()
    {
        winlib::ToolSettings()->remove("Ports");
        for (int n = 1; n <= 8; ++n)
            io6::SetPortChoice(n, "");
    }
    StoredPortChoices(const StoredPortChoices&) = delete;
    StoredPortChoices& operator=(const StoredPortChoices&) = delete;
};

// form has Com<held> open on heldDevice, and speed chosen in its list.
inline void ExpectPortsDialog(winlib::TForm& form, winlib::TComboBox* portList, int held,
                              const std::string& heldDevice, int speed)
{
    // Ctrl+P reaches the form's action while the form is the active window.
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
    auto* tool = form.findChild<winlib::PortsTool*>("PortsTool");
    ASSERT_NE(tool, nullptr);
    winlib::PortsDialog* d = tool->Dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->Choice(held)->currentText().toStdString(), heldDevice);

    d->TestButton(held)->click();
    EXPECT_FALSE(d->Testing());
    EXPECT_TRUE(d->Result()->text().contains("is the port this program has open now"))
        << d->Result()->text().toStdString();

    devsim::PtyLine other;
    const int n = held % 8 + 1;
    d->Choice(n)->setEditText(QString::fromStdString(other.Path()));
    d->TestButton(n)->click();
    QElapsedTimer t;
    t.start();
    while (d->Testing() && t.elapsed() < 10000)
        QTest::qWait(10);
    const QString opened = QString("Com%1 opens: %2: open at %3 baud").arg(n).arg(other.Path().c_str()).arg(speed);
    EXPECT_TRUE(d->Result()->text().startsWith(opened)) << d->Result()->text().toStdString();

    d->findChild<QDialogButtonBox*>("PortsButtons")->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(d->isVisible());
    const QVariant tip = portList->itemData(n - 1, Qt::ToolTipRole);
    const QString shown = QTextDocumentFragment::fromHtml(tip.toString()).toPlainText();
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(other.Path()) + " (chosen in Ports)")) << shown.toStdString();
}

}  // namespace testsupport
