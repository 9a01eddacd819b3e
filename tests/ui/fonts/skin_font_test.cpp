// The skin's own font: where the system lacks the face the skin names
// ("微软雅黑" in a prefix made without its mapping), Chinese text is drawn
// with the font the skin carries, never as empty boxes. Runs in the usual
// prefix and, as ui_fontless_prefix.SkinFont, in a fresh prefix without
// the mapping (KW_EXPECT_MISSING_FACE=1 there).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/handles.h"
#include "core/system_dll.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "ui/render/render_gdiplus.h"
#include "ui/skin/resource_settings.h"
#include "ui/skin/skin_fonts.h"
#include "ui/skin/ui_process.h"
#include "white_surface.h"

namespace DuiLib {
namespace {

constexpr int kSide = 48;
constexpr wchar_t kSkinFace[] = L"微软雅黑";
// Characters of the window's texts ("安装", "磁盘"): each its own shape.
constexpr wchar_t kSamples[] = {L'安', L'装', L'磁', L'盘'};

// One character drawn black on white; a byte per pixel, 255 where inked.
std::vector<std::uint8_t> Ink(HFONT font, wchar_t character, bool gdiplus) {
  kwtest::WhiteSurface surface(kSide, kSide);
  if (!surface.pixels || !surface.dc) return {};
  RECT rect{0, 0, kSide, kSide};
  const std::wstring text(1, character);
  bool drawn = false;
  if (gdiplus) {
    GdiPlusTextStyle style;
    style.font = font;
    style.format = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
    drawn = UiProcess().GdiPlusText().DrawText(surface.dc.Get(), rect, text, style);
  } else {
    const kw::Selection selected(surface.dc.Get(), font);
    SetTextColor(surface.dc.Get(), RGB(0, 0, 0));
    SetBkMode(surface.dc.Get(), TRANSPARENT);
    drawn = DrawTextW(surface.dc.Get(), text.c_str(), 1, &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER) > 0;
  }
  GdiFlush();
  std::vector<std::uint8_t> ink;
  if (drawn) {
    for (int i = 0; i < kSide * kSide; ++i) ink.push_back((surface.pixels[i] & 0xFF) < 192 ? 255 : 0);
  }
  return ink;
}

// Real glyphs: every sample inked, no two alike. Empty boxes are all alike.
::testing::AssertionResult DrawsGlyphs(HFONT font, bool gdiplus) {
  std::vector<std::vector<std::uint8_t>> shapes;
  for (wchar_t c : kSamples) {
    shapes.push_back(Ink(font, c, gdiplus));
    if (shapes.back().empty()) return ::testing::AssertionFailure() << "not drawn";
    int inked = 0;
    for (std::uint8_t p : shapes.back()) inked += p != 0;
    if (inked < 8) return ::testing::AssertionFailure() << "almost no ink: " << inked;
  }
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    for (std::size_t j = i + 1; j < shapes.size(); ++j) {
      if (shapes[i] == shapes[j]) return ::testing::AssertionFailure() << "samples " << i << " and " << j << " alike";
    }
  }
  return ::testing::AssertionSuccess();
}

kw::UniqueFont PlainFont(const wchar_t* face) {
  LOGFONTW font{};
  font.lfHeight = -24;
  font.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return kw::UniqueFont(CreateFontIndirectW(&font));
}

TEST(SkinFont, ChineseTextIsDrawnWithGlyphsWhetherOrNotTheSystemHasTheFace) {
  const char* expect = std::getenv("KW_EXPECT_MISSING_FACE");
  const bool faceMissing = expect && std::string(expect) == "1";
  const kw::GdiPlusScope gdiplus(kw::LoadSystemLibrary(L"gdiplus.dll"));
  ASSERT_TRUE(gdiplus.Succeeded());
  // The prefix is what it should be: without the mapping the face alone
  // draws boxes (the fault the skin's font answers), with it glyphs.
  const kw::UniqueFont plain = PlainFont(kSkinFace);
  EXPECT_EQ(DrawsGlyphs(plain.Get(), false), !faceMissing);
  EXPECT_EQ(DrawingFace(kSkinFace), kSkinFace);  // no skin font yet

  // The shipped skin's fonts, as the window builds them (font.xml imports
  // the skin's font first).
  SetResourcePath(KW_SKIN_FOLDER);
  CPaintManagerUI manager;
  CDialogBuilder builder;
  builder.Create(L"font.xml", {}, nullptr, &manager);
  EXPECT_EQ(DrawingFace(kSkinFace), faceMissing ? std::wstring(L"KWSweep Skin Sans") : std::wstring(kSkinFace));
  for (int id : {0, 3, 5}) {
    const HFONT font = manager.GetFont(id);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(manager.GetFontInfo(id)->faceName, kSkinFace);
    EXPECT_TRUE(DrawsGlyphs(font, false)) << "GDI, font " << id;
    EXPECT_TRUE(DrawsGlyphs(font, true)) << "GDI+, font " << id;
  }
  SetResourcePath(L"");
}

}  // namespace
}  // namespace DuiLib
