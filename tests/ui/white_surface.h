// A white 32-bit top-down surface in a memory DC, for tests that draw text
// or controls into it and read the pixels back.
#pragma once
#include <windows.h>

#include <cstdint>

#include "core/handles.h"

namespace kwtest {

struct WhiteSurface {
  WhiteSurface(int width, int height) : width(width), height(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    pixels = static_cast<std::uint32_t*>(bits);
    dc.Reset(CreateCompatibleDC(nullptr));
    selection = kw::Selection(dc.Get(), bitmap.Get());
    for (int i = 0; pixels && i < width * height; ++i) pixels[i] = 0x00FFFFFF;
  }
  bool Changed(int x, int y) const { return (pixels[y * width + x] & 0xFFFFFF) != 0xFFFFFF; }
  int width;
  int height;
  kw::UniqueBitmap bitmap;
  kw::UniqueMemoryDc dc;
  kw::Selection selection;
  std::uint32_t* pixels = nullptr;
};

}  // namespace kwtest
