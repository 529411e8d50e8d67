#include <gtest/gtest.h>
TEST(SettingsBuild, Builds) {}
