// main() of every window test program: the offscreen platform (no display
// needed, unless the caller chose another), the application object, then
// the tests.
#include "winlib.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    winlib::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
