#include <gtest/gtest.h>
TEST(ServiceSmoke, Builds) { SUCCEED(); }
