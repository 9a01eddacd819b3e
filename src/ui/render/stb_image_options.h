// stb_image as both of its copies include it (image_decode.cpp for PNG,
// raster_formats.cpp for the rest): the same limits, its warnings quiet.
// Each includer defines its STB_IMAGE_* and STBI_* choices first.
#pragma once

// Skin images are a few hundred pixels; refuse absurd headers before
// allocating (the pixel count is bounded before decoding too).
#define STBI_MAX_DIMENSIONS 16384
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
