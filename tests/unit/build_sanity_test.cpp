// Guards the build settings every loader target depends on.
#include <gtest/gtest.h>

#include "n7q_abi.h"

TEST(BuildSettings, PlainCharIsSigned) {
  char c = static_cast<char>(0xFF);
  EXPECT_EQ(-1, static_cast<int>(c));
}

TEST(BuildSettings, PointersAre32Bit) {
  EXPECT_EQ(4u, sizeof(void*));
  EXPECT_EQ(4u, sizeof(long));
}
