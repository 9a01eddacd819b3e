/*
 * Turns skin image bytes into premultiplied pixels. DecodeRasterImage uses stb_image's PNG
 * decoder, compiled here, when the PNG signature matches, and the other raster formats otherwise.
 * It reads the header first to refuse images over kMaxImagePixels, then loads them as RGBA.
 * DecodeSvgImage renders an SVG document at a given scale. Both end in PremultiplyRgba, which also
 * cuts out the mask colour.
 */
#include "ui/render/image_decode.h"

#include <cstring>
#include <memory>

// Private to this file: test programs bring their own copy of stb_image.
// PNG only, at full speed; raster_formats.cpp has the other formats.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STBI_ONLY_PNG
#include "ui/render/stb_image_options.h"

#include "ui/render/raster_formats.h"
#include "ui/svg/svg.h"

namespace DuiLib {

// This keeps every image the SVG renderer accepts within the skin image limit.
static_assert(kw::svg::kMaxPixels <= kMaxImagePixels, "the renderer refuses what a skin image may not hold");

DecodedImage PremultiplyRgba(const std::uint8_t* rgba, int width, int height, std::uint32_t mask) {
  DecodedImage out;
  out.width = width;
  out.height = height;
  // The count is computed in size_t, so width times height cannot overflow int.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  out.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = rgba + i * 4;
    std::uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
    // Opaque pixels skip the multiply, and any other alpha marks the image as having alpha.
    if (a != 255) {
      // Premultiplying halves colours at alpha 128, so a red of 200 becomes 200 * 128 / 255 = 100.
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
      out.hasAlpha = true;
    }
    std::uint32_t value = a << 24 | r << 16 | g << 8 | b;
    // The mask is compared after premultiplying, so a mask of 0xFFFF00FF removes only fully opaque
    // magenta.
    if (mask != 0 && value == mask) {
      value = 0;
      out.hasAlpha = true;
    }
    out.pixels[i] = value;
  }
  return out;
}

bool HasPngSignature(const unsigned char* bytes, std::size_t size) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

const RasterFormats& PngFormat() {
  static constexpr RasterFormats formats{stbi_info_from_memory, stbi_load_from_memory, stbi_image_free};
  return formats;
}

bool DecodeRasterImage(const unsigned char* bytes, std::size_t size, std::uint32_t mask, DecodedImage& out) {
  // The decoders take the size as an int, so anything larger than INT_MAX is refused.
  if (!bytes || size == 0 || size > 0x7fffffff) return false;
  const RasterFormats& formats = HasPngSignature(bytes, size) ? PngFormat() : OtherRasterFormats();
  int width = 0, height = 0, channels = 0;
  if (!formats.info(bytes, static_cast<int>(size), &width, &height, &channels)) return false;
  // The product is taken in long long, and a header over the pixel cap fails before any pixels are
  // allocated.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxImagePixels) return false;
  std::unique_ptr<unsigned char, void (*)(void*)> rgba(
      formats.load(bytes, static_cast<int>(size), &width, &height, &channels, 4), formats.free);
  // The load writes the size again, so it is checked a second time before use.
  if (!rgba || width <= 0 || height <= 0) return false;
  out = PremultiplyRgba(rgba.get(), width, height, mask);
  return true;
}

bool DecodeSvgImage(const unsigned char* bytes, std::size_t size, double scale, std::uint32_t mask,
                    DecodedImage& out) {
  auto document = kw::svg::Document::LoadFromData(reinterpret_cast<const char*>(bytes), size);
  if (!document) return false;
  // The renderer gives straight-alpha RGBA, exactly what a PNG round trip of
  // its output would decode to (8-bit RGBA PNG is lossless), so none is made.
  kw::svg::Bitmap bitmap = document->RenderScaled(scale);
  // An empty bitmap fails rather than yielding a zero-sized image.
  if (bitmap.Empty()) return false;
  out = PremultiplyRgba(bitmap.rgba.data(), bitmap.width, bitmap.height, mask);
  return true;
}

}  // namespace DuiLib
