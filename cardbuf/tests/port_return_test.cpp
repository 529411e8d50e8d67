// An adapter pulled out while cardbuf polls and pushed back in: the port is
// opened again by itself, the reason line says so, and polling goes on at
// the next tick. Stands in for the adapter: a simulated terminal on a
// pseudo-terminal behind a link name, gone and then started anew on it.
#include "cards_sim.h"
#include "fast_link.h"
#include "net_servers.h"
#include "velmar_main_420.h"
#include "dialogs.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

using cardbuf::TForm1;

namespace {

namespace fs = std::filesystem;
using devsim::CardTerminal;

class CardPortReturn : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("cardbuf_return_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        name = (dir / "ttyUSB0").string();
        Plug();
        setenv("IO6_COM1", name.c_str(), 1);
        winlib::DialogHook::Install([](const QString&) { return true; });
        form = std::make_unique<TForm1>(FastCardProfile());
        form->ActivateNow();
    }
    void TearDown() override
    {
        form.reset();
        sim.reset();
        winlib::DialogHook::Remove();
        unsetenv("IO6_COM1");
        fs::remove_all(dir);
    }
    void Plug()
    {
        sim = std::make_unique<devsim::Simulator>(std::make_unique<CardTerminal>(1));
        sim->Line().Link(name);
    }
    void Pull()
    {
        sim->Line().Vanish();
        sim.reset();  // the link name goes with it, as a device node does
    }
    void Click(const char* button) { form->findChild<QPushButton*>(button)->click(); }

    fs::path dir;
    std::string name;
    std::unique_ptr<devsim::Simulator> sim;
    std::unique_ptr<TForm1> form;
};

TEST_F(CardPortReturn, PollingGoesOnWhenTheSameAdapterIsBack)
{
    Click("Button4");
    ASSERT_EQ(form->findChild<QLabel*>("Label3")->text(), "Com: 1");
    Click("Button2");
    form->Timer1Timer();
    EXPECT_EQ(form->findChild<QLabel*>("Label2")->text(), "37");

    Pull();
    form->Timer1Timer();
    EXPECT_TRUE(form->StatusText().startsWith("Port lost: ")) << form->StatusText().toStdString();
    EXPECT_EQ(form->findChild<QLabel*>("Label2")->text(), "0");

    Plug();
    QTRY_VERIFY_WITH_TIMEOUT(form->StatusText().startsWith("Port back: "), 5000);
    EXPECT_EQ(form->StatusText(), QString::fromStdString("Port back: " + name + ". Polling goes on."));
    EXPECT_TRUE(form->Polling);
    form->Timer1Timer();
    EXPECT_EQ(form->findChild<QLabel*>("Label2")->text(), "37");
    EXPECT_EQ(sim->Line().ReceivedBytes().size(), 8u);

    // The Line window's record says the port came back.
    bool said = false;
    for (const io6::LineEntry& e : form->Link.Record().Entries())
        said = said || (e.Dir == io6::LineDir::Open && e.Ok && e.CameBack);
    EXPECT_TRUE(said);
}

TEST_F(CardPortReturn, NothingIsOpenedWhileTheNameLeadsNowhereAndOpenStillOpensAtOnce)
{
    Click("Button4");
    Click("Button2");
    Pull();
    form->Timer1Timer();
    ASSERT_TRUE(form->StatusText().startsWith("Port lost: "));
    // Something else changes in the folder: still no port, nothing said.
    fs::create_directories(dir / "other");
    QTest::qWait(200);
    EXPECT_TRUE(form->StatusText().startsWith("Port lost: "));
    EXPECT_TRUE(form->Link.PortLost());

    // The operator's own Open, once the adapter is back, needs no watch.
    Plug();
    Click("Button4");
    EXPECT_EQ(form->findChild<QLabel*>("Label3")->text(), "Com: 1");
    EXPECT_FALSE(form->Link.PortLost());
    QTest::qWait(200);
    EXPECT_FALSE(form->StatusText().startsWith("Port back: ")) << form->StatusText().toStdString();
}

// A serial server restarted while cardbuf polls: tried again with a
// back-off, off the window's thread, and polling goes on once it answers.
TEST_F(CardPortReturn, PollingGoesOnWhenTheSerialServerAnswersAgain)
{
    nettest::Ser2Net server(sim->Path());
    setenv("IO6_COM1", server.RawUrl().c_str(), 1);
    Click("Button4");
    ASSERT_EQ(form->findChild<QLabel*>("Label3")->text(), "Com: 1") << form->Link.LastError();
    Click("Button2");
    form->Timer1Timer();
    ASSERT_EQ(form->findChild<QLabel*>("Label2")->text(), "37");

    server.Stop();
    for (int i = 0; i < 3 && !form->Link.PortLost(); ++i)
        form->Timer1Timer();
    ASSERT_TRUE(form->StatusText().startsWith("Port lost: ")) << form->StatusText().toStdString();
    // The window is not held while the server is away.
    QElapsedTimer held;
    held.start();
    QTest::qWait(300);
    EXPECT_LT(held.elapsed(), 2000);

    ASSERT_TRUE(server.Restart(sim->Path()));
    QTRY_VERIFY_WITH_TIMEOUT(form->StatusText().startsWith("Port back: "), 10000);
    EXPECT_EQ(form->StatusText(), QString::fromStdString("Port back: " + server.RawUrl() + ". Polling goes on."));
    form->Timer1Timer();
    EXPECT_EQ(form->findChild<QLabel*>("Label2")->text(), "37");
}

}  // namespace
