// Loaded images onto a 32-bit surface: copies, stretches, per-pixel and
// constant alpha through AlphaBlend, nine-grid with a hole, the paint area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ui/render/image_draw.h"
#include "ui/render/image_loader.h"
#include "ui/render/offscreen_surface.h"
#include "ui/render/system_libraries.h"

namespace DuiLib {
namespace {

// Builds a w×h image of one BGRA value. hasAlpha is set whenever the top byte is below 255, so
// 0x80800000 carries alpha and 0xFF0A780A does not. w is widened before the multiply so the pixel
// count is computed in size_t.
std::unique_ptr<ImageEntry> Solid(int w, int h, std::uint32_t bgra) {
  DecodedImage image;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<std::size_t>(w) * h, bgra);
  image.hasAlpha = (bgra >> 24) != 255;
  return CreateImageEntry(image, false);
}

struct Surface {
  COffscreenSurface surface;
  // Every pixel starts as fill, so a pixel left at fill shows that no draw reached it.
  Surface(int w, int h, std::uint32_t fill) {
    EXPECT_TRUE(surface.Create(nullptr, w, h));
    for (int i = 0; i < w * h; ++i) surface.Pixels()[i] = fill;
  }
  std::uint32_t At(int x, int y) const {
    // GDI may batch drawing calls; flushing makes pending draws land in the bitmap before its
    // memory is read.
    GdiFlush();
    return surface.Row(y)[x];
  }
};

int Channel(std::uint32_t v, int shift) { return (v >> shift) & 0xFF; }

// Allows ±1 on each of the four channels, including alpha, to absorb rounding in blending and
// fading.
void ExpectNear(std::uint32_t actual, std::uint32_t expected, const char* what) {
  for (int shift : {0, 8, 16, 24}) {
    EXPECT_LE(std::abs(Channel(actual, shift) - Channel(expected, shift)), 1)
        << what << ": " << std::hex << actual << " against " << expected;
  }
}

ImageDrawParams Params(ImageRect dest, ImageRect source, bool alpha = false) {
  ImageDrawParams p;
  p.dest = dest;
  // A 1000×1000 paint area covers every surface in these tests, so it clips nothing unless a test
  // narrows it.
  p.paint = {0, 0, 1000, 1000};
  p.source = source;
  p.alphaBlend = alpha;
  return p;
}

TEST(ImageDraw, BlendFunctionFromTheSystemFolder) {
  ASSERT_TRUE(HasAlphaBlend());
  wchar_t path[MAX_PATH] = {};
  // GetModuleHandleW only finds a module that is already loaded. The directory prefix is then
  // compared case-insensitively against the system folder.
  ASSERT_GT(GetModuleFileNameW(GetModuleHandleW(L"msimg32.dll"), path, MAX_PATH), 0u);
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(_wcsnicmp(path, system, wcslen(system)), 0) << path;
}

TEST(ImageDraw, OpaqueCopyAndStretch) {
  auto green = Solid(8, 8, 0xFF0A780A);
  Surface s(32, 16, 0);
  // dest is left, top, right, bottom with right and bottom exclusive: {4,4,12,12} fills x and y
  // 4..11, which the checks on 3 and 12 confirm.
  ASSERT_TRUE(DrawImageEntry(s.surface.Dc(), *green, Params({4, 4, 12, 12}, {0, 0, 8, 8})));
  EXPECT_EQ(s.At(4, 4), 0xFF0A780Au);
  EXPECT_EQ(s.At(11, 11), 0xFF0A780Au);
  EXPECT_EQ(s.At(3, 4), 0u);
  EXPECT_EQ(s.At(12, 11), 0u);
  // Stretched to twice the width.
  ASSERT_TRUE(DrawImageEntry(s.surface.Dc(), *green, Params({14, 0, 30, 8}, {0, 0, 8, 8})));
  EXPECT_EQ(s.At(14, 0), 0xFF0A780Au);
  EXPECT_EQ(s.At(29, 7), 0xFF0A780Au);
  // 14 + 16 = 30, so x 30 is the first column outside the stretched copy.
  EXPECT_EQ(s.At(30, 7), 0u);
}

TEST(ImageDraw, PerPixelAndConstantAlpha) {
  struct Case {
    const char* what;
    std::uint32_t image, background;
    BYTE fade;
    bool alpha;
    std::uint32_t expected;
  } cases[] = {
      {"half red over white", 0x80800000, 0xFFFFFFFF, 255, true, 0xFFFF7F7F},
      {"half red over transparent", 0x80800000, 0x00000000, 255, true, 0x80800000},
      {"opaque green faded to half over black", 0xFF00C800, 0xFF000000, 128, false, 0xFF006400},
      {"transparent pixels leave the background", 0x00000000, 0xFF123456, 255, true, 0xFF123456},
  };
  for (const Case& c : cases) {
    auto image = Solid(4, 4, c.image);
    Surface s(4, 4, c.background);
    ImageDrawParams p = Params({0, 0, 4, 4}, {0, 0, 4, 4}, c.alpha);
    // 255 leaves the pixels unfaded; 128 scales green 200 to 200·128/255 ≈ 100 = 0x64.
    p.fade = c.fade;
    ASSERT_TRUE(DrawImageEntry(s.surface.Dc(), *image, p));
    ExpectNear(s.At(2, 2), c.expected, c.what);
  }
}

TEST(ImageDraw, NineGridHoleAndPaintArea) {
  auto blue = Solid(12, 12, 0xFF0000FF);
  Surface s(40, 30, 0xFF000000);
  ImageDrawParams p = Params({0, 0, 40, 30}, {0, 0, 12, 12});
  // A 4-pixel border of the 12×12 source keeps its size, and the middle bands stretch over the
  // 40×30 destination.
  p.layout.corner = {4, 4, 4, 4};
  p.layout.hole = true;
  ASSERT_TRUE(DrawImageEntry(s.surface.Dc(), *blue, p));
  EXPECT_EQ(s.At(0, 0), 0xFF0000FFu);    // corner
  EXPECT_EQ(s.At(20, 2), 0xFF0000FFu);   // top edge, stretched
  EXPECT_EQ(s.At(38, 15), 0xFF0000FFu);  // right edge
  // With hole set, the centre cell is not drawn, so (20,15) keeps the black fill.
  EXPECT_EQ(s.At(20, 15), 0xFF000000u);  // the hole

  // Only copies that touch the paint area are made.
  Surface t(40, 30, 0xFF000000);
  ImageDrawParams q = Params({0, 0, 40, 30}, {0, 0, 12, 12});
  q.layout.corner = {4, 4, 4, 4};
  // This paint area covers only the top-left 4×4 corner, so the bottom-right corner at (38,28) is
  // never drawn.
  q.paint = {0, 0, 4, 4};
  ASSERT_TRUE(DrawImageEntry(t.surface.Dc(), *blue, q));
  EXPECT_EQ(t.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(t.At(38, 28), 0xFF000000u);
}

}  // namespace
}  // namespace DuiLib
