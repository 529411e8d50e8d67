// cardbuf's polling and the operator's input that comes while a tick waits
// on a silent card (6.4 s with the program's own time-outs): the input is
// taken before the next tick, as the window system would hand it out.
#include "cards_sim.h"
#include "fast_link.h"
#include "queued_input.h"
#include "velmar_main_420.h"
#include "dialogs.h"
#include "timer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using cardbuf::TForm1;

namespace {

using namespace std::chrono_literals;
using devsim::CardTerminal;

class PollingInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("IO6_COM1", sim.Path().c_str(), 1);
        winlib::DialogHook::Install([](const QString&) { return true; });
        sim.As<CardTerminal>().SetFrozen(true);
        for (int n = 1; n <= 8; ++n)
            sim.As<CardTerminal>().SetBuffer(n, Words(n));
        sim.As<CardTerminal>().SetSilentCard(1);
        form = std::make_unique<TForm1>();  // the program's own time-outs
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->ActivateNow();
        Button("Button4")->click();  // Open
        ASSERT_EQ(form->findChild<QLabel*>("Label3")->text(), "Com: 1");
        sim.Line().ClearLog();
    }
    void TearDown() override
    {
        form.reset();
        winlib::DialogHook::Remove();
    }
    QPushButton* Button(const char* name) { return form->findChild<QPushButton*>(name); }
    // Queues input 2 s into the first read of card 1's buffer.
    void DuringTheFirstSilentRead(std::function<void()> input)
    {
        form->Link.Record().AddListener([this, input](const io6::LineEntry& e) {
            if (e.Dir == io6::LineDir::Tx && !queued)
                queued = std::make_unique<testsupport::QueuedInput>(form->windowHandle(), input, 2s);
        });
    }
    std::string Sent() { return sim.Line().ReceivedBytes(); }

    devsim::Simulator sim{std::make_unique<CardTerminal>(1)};
    std::unique_ptr<TForm1> form;
    std::unique_ptr<testsupport::QueuedInput> queued;
};

// The request frame for card n's buffer (registers 0x3F00 + n * 0x100).
std::string AskFor(int card)
{
    io6::TComLink link(io6::CardLinkProfile);
    link.DevAddr = 1;
    link.ModbusReadInput(uint16_t(0x3F00 + card * 0x100), 16);
    return std::string(reinterpret_cast<const char*>(link.TxBuf.data()), 8);
}

TEST_F(PollingInput, StopClickedDuringASilentReadSendsNoFurtherRequest)
{
    DuringTheFirstSilentRead([this] { QTest::mouseClick(Button("Button3"), Qt::LeftButton); });
    Button("Button2")->click();  // Start
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued && queued->Delivered(); }, 15000));
    EXPECT_FALSE(form->Polling);
    EXPECT_FALSE(form->findChild<winlib::TTimer*>("Timer1")->Enabled());
    QTest::qWait(1500);  // longer than an interval: nothing more goes out
    EXPECT_EQ(Hex(Sent()), Hex(AskFor(1)));
    // The tick that was under way finished and was counted.
    EXPECT_EQ(form->findChild<QLabel*>("Label6")->text(), "1");
}

TEST_F(PollingInput, ACardTypedDuringASilentReadIsAskedForNext)
{
    DuringTheFirstSilentRead([this] {
        auto* edit = form->findChild<QLineEdit*>("Edit2");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "3");
    });
    Button("Button2")->click();  // Start
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sent().size() >= 16; }, 15000));
    Button("Button3")->click();  // Stop
    EXPECT_EQ(Hex(Sent().substr(0, 16)), Hex(AskFor(1) + AskFor(3)));
}

}  // namespace
