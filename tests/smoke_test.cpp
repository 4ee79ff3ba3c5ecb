#include <gtest/gtest.h>
TEST(HostSmoke, Builds) { SUCCEED(); }
