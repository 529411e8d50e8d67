// An adapter pulled out in the middle of an upload and pushed back in: the
// port is opened again by itself, the upload is not resumed in the middle,
// and the reason line says to start it again.
#include "set_window.h"

using namespace set_window;

namespace {

TEST_F(WindowFileTest, AnUploadCutByTheLossIsNotResumedWhenThePortIsBack)
{
    const std::string name = (dir_ / "ttyUSB0").string();
    sim.Line().Link(name);
    ::setenv("IO6_COM1", name.c_str(), 1);
    Write("kr_info_1.txt", Rows(8));
    auto f = Connected();
    Click(*f, "Button2");
    Click(*f, "Button5");
    for (int i = 0; i < 2; ++i)
        f->Timer1Timer();
    sim.Line().Vanish();
    QTest::qWait(300);
    for (int i = 0; i < 20 && f->Timer1->Enabled(); ++i)
        f->Timer1Timer();
    ASSERT_EQ(LabelText(*f, "Label1"), " Port lost!");

    devsim::Simulator again{std::make_unique<devsim::Terminal>()};
    again.Line().Link(name);
    QTRY_VERIFY_WITH_TIMEOUT(f->PortError->text().startsWith("Port back: "), 5000);
    EXPECT_EQ(f->PortError->text(),
              QString::fromStdString("Port back: " + name + ". The upload that was cut is not resumed: start it again."));
    QTest::qWait(200);
    EXPECT_FALSE(f->Timer1->Enabled());
    EXPECT_EQ(LabelText(*f, "Label1"), " Port lost!");
    EXPECT_TRUE(again.Line().ReceivedBytes().empty());  // nothing goes out by itself
}

}  // namespace
