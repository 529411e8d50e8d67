// velmar's card jobs and cardbuf's buttons: the same requests, and the
// closing write the window sends when it closes.
#include "parity.h"

#include "cards_sim.h"
#include "velmar_main_420.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

TEST_F(Parity, IdsAsCardbufReadsThem)
{
    devsim::Simulator w(std::make_unique<devsim::CardTerminal>());
    WindowOn(w);
    {
        TForm1 form;
        form.show();
        form.ActivateNow();
        form.findChild<QPushButton*>("Button4")->click();  // Open
        form.findChild<QLineEdit*>("Edit1")->setText("3");
        form.findChild<QPushButton*>("Button1")->click();  // ReadID
        form.close();
    }
    const std::string window = Settled(w);
    ASSERT_FALSE(window.empty());

    devsim::Simulator v(std::make_unique<devsim::CardTerminal>());
    Velmar(v, {"cards", "ids", "--cards", "3"});
    EXPECT_EQ(Hex(Settled(v)), Hex(window));
}

}  // namespace
