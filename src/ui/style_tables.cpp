/*
 * Keeps fonts by integer id plus one default font, and maps control names to default attribute
 * lists and style names to attribute strings. Each add replaces any entry with the same key. The
 * find methods return pointers into the maps. A found FontEntry is destroyed when its id is
 * replaced or removed, or when the default is replaced.
 */
#include "ui/style_tables.h"

namespace DuiLib {

namespace {

// The maps use std::less<>, so a wstring_view is looked up directly without building a
// std::wstring key.
template <class Map>
const typename Map::mapped_type* FindIn(const Map& map, std::wstring_view name) {
  auto found = map.find(name);
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

HFONT CStyleTables::AddFont(int id, std::unique_ptr<FontEntry> entry) {
  if (!entry) return nullptr;
  // The handle is read before the move, because `entry` is empty afterwards. The handle stays
  // owned by the stored FontEntry.
  HFONT handle = entry->font.Get();
  fonts_.insert_or_assign(id, std::move(entry));
  return handle;
}

const FontEntry* CStyleTables::FindFont(int id) const {
  auto found = fonts_.find(id);
  return found == fonts_.end() ? nullptr : found->second.get();
}

const FontEntry* CStyleTables::FindFont(HFONT font) const {
  // A linear search over every id, so its cost grows with the font count. The first entry in id
  // order whose handle matches is returned.
  for (const auto& [id, entry] : fonts_) {
    if (entry->font.Get() == font) return entry.get();
  }
  return nullptr;
}

bool CStyleTables::RemoveFont(int id) { return fonts_.erase(id) > 0; }

void CStyleTables::RemoveAllFonts() { fonts_.clear(); }

void CStyleTables::SetDefaultFont(std::unique_ptr<FontEntry> entry) {
  if (entry) defaultFont_ = std::move(entry);
}

void CStyleTables::RemakeFonts(const std::function<std::unique_ptr<FontEntry>(const FontEntry&)>& remake) {
  auto again = [&remake](std::unique_ptr<FontEntry>& entry) {
    if (!entry) return;
    // A null result from `remake` leaves the old entry in place, so a font that cannot be made
    // again is never lost.
    if (std::unique_ptr<FontEntry> fresh = remake(*entry)) entry = std::move(fresh);
  };
  for (auto& [id, entry] : fonts_) again(entry);
  again(defaultFont_);
}

void CStyleTables::SetDefaultAttributes(std::wstring_view controlName, std::wstring_view attributes) {
  defaultAttributes_.insert_or_assign(std::wstring(controlName), std::wstring(attributes));
}

const std::wstring* CStyleTables::FindDefaultAttributes(std::wstring_view controlName) const {
  return FindIn(defaultAttributes_, controlName);
}

bool CStyleTables::RemoveDefaultAttributes(std::wstring_view controlName) {
  auto found = defaultAttributes_.find(controlName);
  if (found == defaultAttributes_.end()) return false;
  defaultAttributes_.erase(found);
  return true;
}

void CStyleTables::AddStyle(std::wstring_view name, std::wstring_view attributes) {
  if (name.empty()) return;
  styles_.insert_or_assign(std::wstring(name), std::wstring(attributes));
}

const std::wstring* CStyleTables::FindStyle(std::wstring_view name) const {
  return name.empty() ? nullptr : FindIn(styles_, name);
}

}  // namespace DuiLib
