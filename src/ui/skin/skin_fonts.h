// Fonts a skin carries for itself (the Import element): registered for this
// process only, and drawn with where the system lacks the face the skin
// names, so that its texts never show as empty boxes.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace DuiLib {

// Registers a TrueType or OpenType file's bytes privately (the system
// never lists it). False when the bytes are no font the system takes.
bool AddSkinFont(std::vector<unsigned char> bytes);

// The face to make a font of: `face` when the system has it (by name or by
// substitution), else the family of the first skin font, else `face`.
std::wstring DrawingFace(std::wstring_view face);

// The bytes of the skin font of that family (for GDI+, which sees private
// fonts only through a collection of its own); null when none is.
const std::vector<unsigned char>* SkinFontFile(std::wstring_view family);

// The family name a font file's name table gives (English where it has
// one); empty when the bytes are no font of that kind.
std::wstring FontFamilyName(const unsigned char* data, std::size_t size);

}  // namespace DuiLib
