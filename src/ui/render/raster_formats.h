// stb_image's decoding entry points for one set of formats. The decoder is
// compiled twice: for PNG alone at full speed (the skin's backgrounds and
// buttons, on the way to the first frame) and, compiled for size, for every
// other format it reads (JPEG, BMP, GIF, TGA, PSD, PIC, PNM, HDR). No
// platform headers: tested natively too.
#pragma once
#include <cstddef>

namespace DuiLib {

struct RasterFormats {
  // As stbi_info_from_memory, stbi_load_from_memory and stbi_image_free.
  int (*info)(const unsigned char* bytes, int size, int* width, int* height, int* channels);
  unsigned char* (*load)(const unsigned char* bytes, int size, int* width, int* height, int* channels,
                         int wantedChannels);
  void (*free)(void* pixels);
};

// Only a PNG signature goes to the PNG copy: stb_image itself tries the
// formats in turn, and none but PNG accepts a file that starts with it.
bool HasPngSignature(const unsigned char* bytes, std::size_t size);
const RasterFormats& PngFormat();
const RasterFormats& OtherRasterFormats();

}  // namespace DuiLib
