// Pixel types: packing a colour and unpacking it again for every accepted code.
#include <gtest/gtest.h>

#include "surface/pixel_types.h"

namespace {

struct PackCase {
  uint32_t type;
  uint8_t r, g, b;
  uint32_t value;
  uint8_t ur, ug, ub;  // what unpacking value gives
};
// The 8-8-8 layout sets the top byte whatever the size (a 3-byte store drops it).
// 0x12, 0x34, 0x56 keep 0x10, 0x30, 0x50 in 4 or 5 bits and 0x10, 0x34, 0x54 in 6.
const PackCase kPackCases[] = {
    {0x421, 0x12, 0x34, 0x56, 0x0135, 0x10, 0x30, 0x50},
    {0x821, 0x12, 0x34, 0x56, 0x0531, 0x10, 0x30, 0x50},
    {0x422, 0x12, 0x34, 0x56, 0x11AA, 0x10, 0x34, 0x50},
    {0x822, 0x12, 0x34, 0x56, 0x51A2, 0x10, 0x34, 0x50},
    {0x422, 255, 255, 255, 0xFFFF, 248, 252, 248},
    {0x423, 0x12, 0x34, 0x56, 0x88CA, 0x10, 0x30, 0x50},
    {0x823, 0x12, 0x34, 0x56, 0xA8C2, 0x10, 0x30, 0x50},
    {0x423, 0, 0, 0, 0x8000, 0, 0, 0},
    {0x426, 0x12, 0x34, 0x56, 0x1194, 0x10, 0x30, 0x50},
    {0x826, 0x12, 0x34, 0x56, 0x5184, 0x10, 0x30, 0x50},
    {0x435, 0x12, 0x34, 0x56, 0xFF123456, 0x12, 0x34, 0x56},
    {0x835, 0x12, 0x34, 0x56, 0xFF563412, 0x12, 0x34, 0x56},
    {0x444, 0x12, 0x34, 0x56, 0xFF004355, 0x10, 0x34, 0x54},
    {0x844, 0x12, 0x34, 0x56, 0xFF015344, 0x10, 0x34, 0x54},
    {0x444, 255, 255, 255, 0xFF03FFFF, 252, 252, 252},
    {0x445, 0x12, 0x34, 0x56, 0xFF123456, 0x12, 0x34, 0x56},
    {0x845, 0x12, 0x34, 0x56, 0xFF563412, 0x12, 0x34, 0x56},
    {0x447, 1, 2, 3, 0x010203FF, 1, 2, 3},
    {0x847, 0x12, 0x34, 0x56, 0x563412FF, 0x12, 0x34, 0x56},
};

TEST(PixelTypes, PackAndUnpackTable) {
  for (const PackCase& c : kPackCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "type 0x" << c.type << " value 0x" << c.value);
    EXPECT_EQ(c.value, PixelPack(c.type, c.r, c.g, c.b));
    uint8_t r = 1, g = 1, b = 1;
    PixelUnpack(c.type, c.value, &r, &g, &b);
    EXPECT_EQ(c.ur, r);
    EXPECT_EQ(c.ug, g);
    EXPECT_EQ(c.ub, b);
  }
}

TEST(PixelTypes, CodesWithoutAnOrderOrLayout) {
  // Neither order bit, or a layout outside 1-7: nothing packs, unpacking leaves the outputs.
  for (uint32_t type : {0x022u, 0x045u, 0x420u, 0x428u, 0x84Fu}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(0u, PixelPack(type, 255, 255, 255));
    uint8_t r = 7, g = 8, b = 9;
    PixelUnpack(type, 0xFFFFFFFFu, &r, &g, &b);
    EXPECT_EQ(7, r);
    EXPECT_EQ(8, g);
    EXPECT_EQ(9, b);
  }
  // Both order bits: red-high when packing, blue-high when unpacking.
  EXPECT_EQ(0xF800u, PixelPack(0xC22, 255, 0, 0));
  uint8_t r = 0, g = 0, b = 0;
  PixelUnpack(0xC22, 0xF800, &r, &g, &b);
  EXPECT_EQ(0, r);
  EXPECT_EQ(248, b);
}

TEST(PixelTypes, AcceptedCodesAndSizes) {
  const struct {
    uint32_t type;
    int bytes;
  } kSixteen[] = {{0x421, 2}, {0x422, 2}, {0x423, 2}, {0x426, 2}, {0x435, 3}, {0x444, 4},
                  {0x445, 4}, {0x447, 4}, {0x821, 2}, {0x822, 2}, {0x823, 2}, {0x826, 2},
                  {0x835, 3}, {0x844, 4}, {0x845, 4}, {0x847, 4}};
  for (const auto& t : kSixteen) {
    EXPECT_EQ(1, PixelTypeAccepted(t.type)) << t.type;
    EXPECT_EQ(t.bytes, PixelBytes(t.type)) << t.type;
  }
  for (uint32_t type : {0u, 0x422u | 0x1000u, 0x432u, 0x425u, 0x446u, 0xC22u, 0x022u, 0x412u})
    EXPECT_EQ(0, PixelTypeAccepted(type)) << type;
  EXPECT_EQ(1, PixelBytes(0x411));
  EXPECT_EQ(0, PixelBytes(0x452));
  EXPECT_EQ(0, PixelBytes(0x402));
}

// Unpacking and packing again gives every 16-bit value back, less the bits no channel owns
// (those take the type's constant).
TEST(PixelTypes, EveryTwoByteValueRoundTrips) {
  const struct {
    uint32_t type;
    uint32_t channels;
    uint32_t fixed;
  } kTypes[] = {{0x421, 0x0FFF, 0}, {0x821, 0x0FFF, 0},      {0x422, 0xFFFF, 0}, {0x822, 0xFFFF, 0},
                {0x423, 0x7FFF, 0x8000}, {0x823, 0x7FFF, 0x8000}, {0x426, 0xFFFE, 0}, {0x826, 0xFFFE, 0}};
  for (const auto& t : kTypes) {
    int wrong = 0;
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
      uint8_t r, g, b;
      PixelUnpack(t.type, v, &r, &g, &b);
      uint32_t back = PixelPack(t.type, r, g, b);
      if (back != ((v & t.channels) | t.fixed) && wrong++ < 3)
        ADD_FAILURE() << std::hex << "type 0x" << t.type << " value 0x" << v << " came back 0x" << back;
    }
    EXPECT_EQ(0, wrong) << t.type;
  }
}

TEST(PixelTypes, ReadAndWriteBySize) {
  uint8_t bytes[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  PixelWrite(bytes + 1, 3, 0x00563412);
  EXPECT_EQ(0x12, bytes[1]);
  EXPECT_EQ(0x34, bytes[2]);
  EXPECT_EQ(0x56, bytes[3]);
  EXPECT_EQ(0xAA, bytes[4]);
  EXPECT_EQ(0x563412u, PixelRead(bytes + 1, 3));
  PixelWrite(bytes + 1, 2, 0xBEEF);
  EXPECT_EQ(0xBEEFu, PixelRead(bytes + 1, 2));
  EXPECT_EQ(0x56, bytes[3]);
  PixelWrite(bytes + 1, 1, 0x77);
  EXPECT_EQ(0x77u, PixelRead(bytes + 1, 1));
  PixelWrite(bytes + 1, 4, 0x01020304);
  EXPECT_EQ(0x01020304u, PixelRead(bytes + 1, 4));
  EXPECT_EQ(0xAA, bytes[0]);
  EXPECT_EQ(0xAA, bytes[5]);
}

}  // namespace
