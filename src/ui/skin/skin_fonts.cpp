/*
 * Keeps the fonts a skin brings in one table that is never destroyed, guarded by a mutex.
 * AddSkinFont reads a family name from the font's name table, registers the bytes with GDI as a
 * private memory font and stores both. DrawingFace maps a face the skin names to itself or to the
 * first skin font's family, caching per face whether the system knows it. SkinFontFile hands out
 * the stored bytes by family. FontFamilyName walks the TrueType/OpenType table directory and name
 * table with bounds-checked big-endian reads.
 */
#include "ui/skin/skin_fonts.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/handles.h"

namespace DuiLib {

namespace {

struct SkinFont {
  std::wstring family;
  std::vector<unsigned char> bytes;
  kw::UniqueFontResource registration;
};

struct SkinFonts {
  std::mutex lock;
  std::vector<std::unique_ptr<SkinFont>> fonts;  // entries never move: their bytes are handed out
  // The comparator is transparent, so DrawingFace can look a string_view up without building a
  // string.
  std::map<std::wstring, bool, std::less<>> systemHas;
};

// Lives to the end of the process: fonts made from these stay in use.
SkinFonts& Fonts() {
  static SkinFonts& fonts = *new SkinFonts;
  return fonts;
}

unsigned ReadBig(const unsigned char* data, std::size_t size, std::size_t at, int bytes) {
  // Out-of-range reads give 0, so a truncated file shows no tables or records; `at > size` is
  // tested first so `size - at` cannot wrap. For example size 10, at 8, 4 bytes gives 0.
  if (at > size || size - at < static_cast<std::size_t>(bytes)) return 0;
  unsigned value = 0;
  // Big-endian: bytes 0x01 0x02 give 0x0102.
  for (int i = 0; i < bytes; ++i) value = value << 8 | data[at + i];
  return value;
}

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Returning 0 stops the enumeration after the first match.
  return 0;
}

bool SystemHasFace(std::wstring_view face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  // At most LF_FACESIZE - 1 characters go into the zeroed array, so the name stays terminated.
  face.copy(query.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  const kw::WindowDc screen(nullptr);
  // Without a screen DC the face counts as missing.
  if (screen.Get()) EnumFontFamiliesExW(screen.Get(), &query, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

}  // namespace

std::wstring FontFamilyName(const unsigned char* data, std::size_t size) {
  constexpr unsigned kNameTag = 0x6E616D65;  // 'name'
  constexpr unsigned kFamilyId = 1, kWindowsPlatform = 3, kEnglish = 0x409;
  if (!data) return {};
  // The table count is at offset 4; 16-byte table records start at 12, tag first and table offset
  // at +8, so record 2 starts at 44.
  const unsigned tables = ReadBig(data, size, 4, 2);
  std::size_t nameTable = 0;
  for (unsigned i = 0; i < tables && !nameTable; ++i) {
    const std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
    if (ReadBig(data, size, record, 4) == kNameTag) nameTable = ReadBig(data, size, record + 8, 4);
  }
  // A zero offset means no name table was found.
  if (!nameTable) return {};
  // Record count at +2 and string storage offset at +4, both relative to the name table.
  const unsigned count = ReadBig(data, size, nameTable + 2, 2);
  const std::size_t strings = nameTable + ReadBig(data, size, nameTable + 4, 2);
  std::wstring any;
  for (unsigned i = 0; i < count; ++i) {
    // 12-byte records from +6: platform at +0, language at +4, name id at +6, length at +8, string
    // offset at +10.
    const std::size_t record = nameTable + 6 + 12 * static_cast<std::size_t>(i);
    if (ReadBig(data, size, record, 2) != kWindowsPlatform || ReadBig(data, size, record + 6, 2) != kFamilyId) continue;
    const std::size_t length = ReadBig(data, size, record + 8, 2);
    const std::size_t at = strings + ReadBig(data, size, record + 10, 2);
    if (at > size || size - at < length) continue;
    std::wstring name;
    // Strings are UTF-16 big-endian; an odd trailing byte is dropped, so length 7 gives 3
    // characters.
    for (std::size_t c = 0; c + 1 < length; c += 2) name += static_cast<wchar_t>(data[at + c] << 8 | data[at + c + 1]);
    if (name.empty()) continue;
    // An English record wins at once; otherwise the first non-empty family name is kept.
    if (ReadBig(data, size, record + 4, 2) == kEnglish) return name;
    if (any.empty()) any = name;
  }
  return any;
}

bool AddSkinFont(std::vector<unsigned char> bytes) {
  auto font = std::make_unique<SkinFont>();
  font->family = FontFamilyName(bytes.data(), bytes.size());
  // A missing family, or one that cannot fit LF_FACESIZE with its terminator, is refused before
  // registering, since DrawingFace hands this name out as a face.
  if (font->family.empty() || font->family.size() >= LF_FACESIZE) return false;
  DWORD count = 0;
  font->registration.Reset(AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &count));
  // A failed registration leaves the table unchanged.
  if (!font->registration) return false;
  font->bytes = std::move(bytes);
  SkinFonts& fonts = Fonts();
  std::lock_guard guard(fonts.lock);
  fonts.fonts.push_back(std::move(font));
  return true;
}

std::wstring DrawingFace(std::wstring_view face) {
  SkinFonts& fonts = Fonts();
  std::lock_guard guard(fonts.lock);
  // With no skin fonts, or no face asked, there is nothing to substitute.
  if (fonts.fonts.empty() || face.empty()) return std::wstring(face);
  for (const auto& font : fonts.fonts) {
    if (font->family == face) return std::wstring(face);
  }
  auto known = fonts.systemHas.find(face);
  // The system query runs once per face; later calls use the cached answer.
  if (known == fonts.systemHas.end()) known = fonts.systemHas.emplace(std::wstring(face), SystemHasFace(face)).first;
  // With skin fonts A then B and a face the system lacks, the result is A.
  return known->second ? std::wstring(face) : fonts.fonts.front()->family;
}

const std::vector<unsigned char>* SkinFontFile(std::wstring_view family) {
  SkinFonts& fonts = Fonts();
  std::lock_guard guard(fonts.lock);
  for (const auto& font : fonts.fonts) {
    // The pointer stays valid after the lock is released because no code here removes or moves
    // entries and the table is never destroyed.
    if (font->family == family) return &font->bytes;
  }
  return nullptr;
}

}  // namespace DuiLib
