// velmar's parameter jobs and velmar_set's buttons: each job is a Connect
// and the button, byte for byte.
#include "parity.h"

#include "Tablegas.h"
#include "terminal_sim.h"

namespace {

TEST_F(Parity, ParametersAsTheConfigurationToolSendsThem)
{
    devsim::Simulator w(std::make_unique<devsim::Terminal>());
    WindowOn(w);
    {
        TForm1 form;
        form.show();
        form.ActivateNow();
        form.Button4->click();   // Connect
        form.Button18->click();  // Read TimeOut
        form.Button4->click();
        form.Edit16->setText("1000");
        form.Button19->click();  // >
        form.Button4->click();
        form.Button26->click();  // CE
    }
    const std::string window = Settled(w);

    devsim::Simulator v(std::make_unique<devsim::Terminal>());
    Velmar(v, {"param", "get", "timeout"});
    Velmar(v, {"param", "set", "timeout", "1000"});
    Velmar(v, {"param", "get", "counter"});
    EXPECT_EQ(Hex(Settled(v)), Hex(window));
}

}  // namespace
