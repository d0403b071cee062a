// The general blitter's turns and doubling against ImageMagick's convert: the same random
// image turned by -rotate and doubled by -sample 200%, compared pixel for pixel on the colour
// bits the destination type keeps. Turn 1 is a quarter turn clockwise (convert's -rotate 90),
// turn 3 anticlockwise (-rotate 270).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "surface/blitters.h"
#include "surface/pixel_types.h"
#include "temp_folder.h"

namespace {

// convert's angle for each BlitRotation.
const char* const kRotateArgument[4] = {"0", "90", "180", "270"};

struct Case {
  uint32_t source, destination;
  int width, height;  // of the source; odd widths and a single column among them
};
const Case kCases[] = {
    {0x445, 0x445, 7, 5}, {0x445, 0x445, 13, 4}, {0x445, 0x445, 1, 6},
    {0x422, 0x845, 7, 5}, {0x422, 0x845, 32, 9}, {0x422, 0x845, 3, 1},
};

// Three bytes r, g, b per pixel, rows packed.
using Rgb = std::vector<uint8_t>;

Rgb Unpacked(const SurfaceDesc& d) {
  Rgb out;
  int bytes = PixelBytes(d.type);
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      uint8_t r = 0, g = 0, b = 0;
      PixelUnpack(d.type, PixelRead(static_cast<const uint8_t*>(d.pixels) + y * d.pitch + x * bytes, bytes), &r, &g, &b);
      out.insert(out.end(), {r, g, b});
    }
  return out;
}

bool WriteFile(const std::string& path, const Rgb& rgb) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool whole = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  return fclose(f) == 0 && whole;
}

Rgb ReadFile(const std::string& path) {
  Rgb rgb;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    int c;
    while ((c = fgetc(f)) != EOF) rgb.push_back(static_cast<uint8_t>(c));
    fclose(f);
  }
  return rgb;
}

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Keeps a failing pair as PNG files in the build folder, where they outlive the scratch folder.
std::string SaveAsPng(const std::string& raw, int w, int h, const std::string& name) {
  std::string folder = std::string(N7Q_BINARY_DIR) + "/blit-magick";
  mkdir(folder.c_str(), 0755);
  std::string png = folder + "/" + name + ".png";
  std::string command = "convert -size " + Size(w, h) + " -depth 8 rgb:" + raw + " png:" + png;
  return system(command.c_str()) == 0 ? png : "(could not write " + png + ")";
}

TEST(BlittersMagick, TurnsAndDoublingMatchConvert) {
  std::mt19937 rng(4108);
  std::string dir = n7q_test::MakeTempFolder("n7q_blit_magick_");
  ASSERT_FALSE(dir.empty());
  for (const Case& c : kCases)
    for (int rotation = 0; rotation < 4; ++rotation)
      for (int scale = 1; scale <= 2; ++scale) {
        // Rows padded by 2 bytes; random bytes everywhere, fixed bits included.
        int sourcePitch = c.width * PixelBytes(c.source) + 2;
        std::vector<uint8_t> sourceBytes(static_cast<size_t>(sourcePitch) * c.height);
        for (auto& b : sourceBytes) b = static_cast<uint8_t>(rng());
        SurfaceDesc source = {c.width, c.height, sourcePitch, static_cast<int32_t>(c.source), sourceBytes.data()};
        bool turned = rotation & 1;
        int dw = (turned ? c.height : c.width) * scale, dh = (turned ? c.width : c.height) * scale;
        int destinationPitch = dw * PixelBytes(c.destination) + 4;
        std::vector<uint8_t> destinationBytes(static_cast<size_t>(destinationPitch) * dh, 0xA5);
        SurfaceDesc destination = {dw, dh, destinationPitch, static_cast<int32_t>(c.destination), destinationBytes.data()};
        ASSERT_EQ(0, SurfaceBlit(&source, &destination, rotation));

        std::string in = dir + "/source.raw", out = dir + "/convert.raw";
        ASSERT_TRUE(WriteFile(in, Unpacked(source)));
        std::string command = "convert -size " + Size(c.width, c.height) + " -depth 8 rgb:" + in + " -rotate " +
                              kRotateArgument[rotation] + (scale == 2 ? " -sample 200%" : "") + " rgb:" + out;
        ASSERT_EQ(0, system(command.c_str())) << command;
        Rgb expected = ReadFile(out), ours = Unpacked(destination);
        ASSERT_EQ(ours.size(), expected.size()) << command;
        // convert keeps 8 bits a channel: reduce its colours to the destination's bits.
        for (size_t i = 0; i < expected.size(); i += 3)
          PixelUnpack(c.destination, PixelPack(c.destination, expected[i], expected[i + 1], expected[i + 2]),
                      &expected[i], &expected[i + 1], &expected[i + 2]);
        if (ours == expected) continue;
        size_t i = 0;
        while (ours[i] == expected[i]) ++i;
        i -= i % 3;
        char name[64];
        snprintf(name, sizeof name, "%x-%x-%s-turn%d-x%d", c.source, c.destination, Size(c.width, c.height).c_str(),
                 rotation, scale);
        std::string oursRaw = dir + "/ours.raw";
        WriteFile(oursRaw, ours);
        WriteFile(out, expected);
        std::string oursPng = SaveAsPng(oursRaw, dw, dh, std::string(name) + "-ours");
        std::string convertPng = SaveAsPng(out, dw, dh, std::string(name) + "-convert");
        n7q_test::RemoveTree(dir);
        FAIL() << std::hex << c.source << " -> " << c.destination << std::dec << " " << Size(c.width, c.height)
               << " turn " << rotation << " scale " << scale << ": first difference at ("
               << (i / 3) % dw << ", " << (i / 3) / dw << "): ours " << int{ours[i]} << "," << int{ours[i + 1]} << ","
               << int{ours[i + 2]} << ", convert " << int{expected[i]} << "," << int{expected[i + 1]} << ","
               << int{expected[i + 2]} << "\n  " << command << "\n  images: " << oursPng << " " << convertPng;
      }
  EXPECT_TRUE(n7q_test::RemoveTree(dir));
}

}  // namespace
