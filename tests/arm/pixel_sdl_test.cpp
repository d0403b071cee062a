// Our conversions against SDL's own (SDL_CreateRGBSurfaceFrom with each type's channel masks,
// SDL_BlitSurface): the channel bits agree both ways, the bits no channel owns follow the
// packing rule.
#include <SDL.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "surface/blitters.h"
#include "surface/pixel_types.h"

namespace {

const uint32_t kTypes[] = {0x421, 0x422, 0x423, 0x426, 0x435, 0x444, 0x445, 0x447,
                           0x821, 0x822, 0x823, 0x826, 0x835, 0x844, 0x845, 0x847};

struct Masks {
  uint32_t red, green, blue, fixed;
};
// From the packing rule: a channel's bits are what full intensity sets beyond the constant.
Masks MasksOf(uint32_t type) {
  uint32_t fixed = PixelPack(type, 0, 0, 0);
  return {PixelPack(type, 255, 0, 0) & ~fixed, PixelPack(type, 0, 255, 0) & ~fixed,
          PixelPack(type, 0, 0, 255) & ~fixed, fixed};
}

SDL_Surface* Wrap(const SurfaceDesc& d) {
  Masks m = MasksOf(d.type);
  return SDL_CreateRGBSurfaceFrom(d.pixels, d.width, d.height, PixelBytes(d.type) * 8, d.pitch, m.red, m.green,
                                  m.blue, 0);
}

struct Frame {
  std::vector<uint8_t> bytes;
  SurfaceDesc desc;
  Frame(int w, int h, uint32_t type) : bytes(size_t(w) * h * PixelBytes(type)) {
    desc = {w, h, w * PixelBytes(type), static_cast<int32_t>(type), bytes.data()};
  }
  uint32_t At(int i) const { return PixelRead(bytes.data() + i * PixelBytes(desc.type), PixelBytes(desc.type)); }
};

// Every type onto 8-8-8 and back, with random source pixels (every 16-bit value for the
// 2-byte types).
TEST(PixelSdl, ConversionsAgreeWithSdl) {
  std::mt19937 rng(7);
  const uint32_t kWide = 0x445;
  for (uint32_t type : kTypes) {
    SCOPED_TRACE(testing::Message() << std::hex << "type 0x" << type);
    for (int direction = 0; direction < 2; ++direction) {
      uint32_t from = direction ? kWide : type, to = direction ? type : kWide;
      Frame src(256, 256, from), ours(256, 256, to), theirs(256, 256, to);
      for (int i = 0; i < 65536; ++i) {
        uint32_t v = PixelBytes(from) == 2 ? uint32_t(i) : uint32_t(rng());
        PixelWrite(src.bytes.data() + i * PixelBytes(from), PixelBytes(from), v);
      }
      SurfaceBlitFull(&src.desc, &ours.desc, 0);
      SDL_Surface* s = Wrap(src.desc);
      SDL_Surface* d = Wrap(theirs.desc);
      ASSERT_TRUE(s && d) << SDL_GetError();
      ASSERT_EQ(0, SDL_BlitSurface(s, nullptr, d, nullptr)) << SDL_GetError();
      SDL_FreeSurface(s);
      SDL_FreeSurface(d);
      Masks m = MasksOf(to);
      uint32_t channels = m.red | m.green | m.blue;
      int wrong = 0;
      for (int i = 0; i < 65536; ++i) {
        uint32_t a = ours.At(i), b = theirs.At(i);
        // A plain copy (0x445 onto itself) keeps every byte.
        bool fixedRight = from == to || (a & ~channels) == (m.fixed & (PixelBytes(to) == 4 ? ~0u : (1u << 8 * PixelBytes(to)) - 1));
        if (((a ^ b) & channels) != 0 || !fixedRight) {
          if (wrong++ < 3)
            ADD_FAILURE() << std::hex << (direction ? "from 0x445" : "to 0x445") << " source 0x" << src.At(i)
                          << ": ours 0x" << a << ", SDL's 0x" << b;
        }
      }
      EXPECT_EQ(0, wrong);
    }
  }
}

}  // namespace
