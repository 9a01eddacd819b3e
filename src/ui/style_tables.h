// Fonts, default attribute lists and styles by name. Each window has a set
// of its own (CPaintManagerUI::Tables) and all windows share one more
// (CPaintManagerUI::SharedTables); a window looks in its own set first.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/handles.h"

namespace DuiLib {

// One font of a window or of the process.
struct FontEntry {
  kw::UniqueFont font;
  std::wstring faceName;  // at most 31 characters used
  int size = 0;           // as written in the skin
  bool bold = false;
  bool underline = false;
  bool italic = false;
  TEXTMETRICW metrics{};
};

class CStyleTables {
 public:
  // Replaces a font of the same id; null when `entry` is.
  HFONT AddFont(int id, std::unique_ptr<FontEntry> entry);
  const FontEntry* FindFont(int id) const;
  const FontEntry* FindFont(HFONT font) const;
  bool RemoveFont(int id);
  void RemoveAllFonts();
  int FontCount() const { return static_cast<int>(fonts_.size()); }
  bool HasFont(int id) const { return fonts_.find(id) != fonts_.end(); }
  // Kept as it was when `entry` is null.
  void SetDefaultFont(std::unique_ptr<FontEntry> entry);
  const FontEntry* DefaultFont() const { return defaultFont_.get(); }
  // Every font, the default one included, made again by `remake`; a font
  // `remake` cannot make stays as it was.
  void RemakeFonts(const std::function<std::unique_ptr<FontEntry>(const FontEntry&)>& remake);

  void SetDefaultAttributes(std::wstring_view controlName, std::wstring_view attributes);
  // Null when there is no list for that control name.
  const std::wstring* FindDefaultAttributes(std::wstring_view controlName) const;
  bool RemoveDefaultAttributes(std::wstring_view controlName);

  // A style without a name is ignored.
  void AddStyle(std::wstring_view name, std::wstring_view attributes);
  const std::wstring* FindStyle(std::wstring_view name) const;
  void RemoveAllStyles() { styles_.clear(); }

 private:
  std::map<int, std::unique_ptr<FontEntry>> fonts_;
  std::unique_ptr<FontEntry> defaultFont_;
  std::map<std::wstring, std::wstring, std::less<>> defaultAttributes_;
  std::map<std::wstring, std::wstring, std::less<>> styles_;
};

}  // namespace DuiLib
