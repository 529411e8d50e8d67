#include <gtest/gtest.h>
TEST(CliBuild, Builds) {}
