#include "ui/render/raster_formats.h"

// Every format of stb_image but PNG (image_decode.cpp has PNG), compiled for
// size: these are not on the first frame's way.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STBI_NO_PNG
#include "ui/render/stb_image_options.h"

namespace DuiLib {

const RasterFormats& OtherRasterFormats() {
  static constexpr RasterFormats formats{stbi_info_from_memory, stbi_load_from_memory, stbi_image_free};
  return formats;
}

}  // namespace DuiLib
