// Fonts, default attribute lists and styles of the paint manager: made for
// the window's scale, kept in its own tables or in the ones every window
// shares, and looked up in the window's first.
#include <algorithm>
#include <iterator>

#include "ui/paint_manager_rooms.h"
#include "ui/skin/skin_fonts.h"

namespace DuiLib {

using rooms::SharedState;

// Fills the entry from the stock GUI font. The size keeps only the magnitude of lfHeight, because
// GDI gives a character height as a negative number. Bold means a weight of at least FW_BOLD.
// Metrics are not read here; GetDefaultFontInfo reads them on first use.
std::unique_ptr<FontEntry> rooms::SystemFontEntry() {
  auto entry = std::make_unique<FontEntry>();
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  entry->font.Reset(CreateFontIndirectW(&font));
  entry->faceName = font.lfFaceName;
  entry->size = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  entry->bold = font.lfWeight >= FW_BOLD;
  entry->underline = font.lfUnderline != 0;
  entry->italic = font.lfItalic != 0;
  return entry;
}

// The tables come from the shared state, so every window that falls back to them sees the same
// fonts, attribute lists and styles.
CStyleTables& CPaintManagerUI::SharedTables() { return SharedState().tables; }

// Starts from the stock GUI font's LOGFONTW, so fields this code does not set keep the system's
// values. With addBoldWeight, a bold font gets FW_BOLD added to the default weight instead of
// plain FW_BOLD. The result is null when CreateFontIndirectW fails.
std::unique_ptr<FontEntry> CPaintManagerUI::MakeFont(std::wstring_view face, int size, bool bold, bool underline,
                                                     bool italic, bool addBoldWeight, bool clearType) const {
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  const LONG defaultWeight = font.lfWeight;
  if (!face.empty()) {
    // A face the system lacks would draw the skin's texts as empty boxes.
    const std::wstring drawing = DrawingFace(face);
    // The name is cut to LF_FACESIZE - 1 characters, at most 31, so the zero filled in first still
    // ends it. The fill also clears what is left of the stock face name.
    const std::size_t length = std::min<std::size_t>(drawing.size(), LF_FACESIZE - 1);
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0');
    std::copy_n(drawing.data(), length, font.lfFaceName);
  }
  font.lfCharSet = DEFAULT_CHARSET;
  // The size is scaled to the window first. The negative sign asks GDI for character height rather
  // than cell height.
  font.lfHeight = -Scale(size);
  if (bold) font.lfWeight = addBoldWeight ? defaultWeight + FW_BOLD : FW_BOLD;
  font.lfUnderline = underline ? TRUE : FALSE;
  font.lfItalic = italic ? TRUE : FALSE;
  if (clearType) font.lfQuality = CLEARTYPE_QUALITY;
  auto entry = std::make_unique<FontEntry>();
  entry->font.Reset(CreateFontIndirectW(&font));
  if (!entry->font) return nullptr;
  // The face the skin named, whichever face draws it.
  entry->faceName = face.empty() ? std::wstring(font.lfFaceName) : std::wstring(face.substr(0, LF_FACESIZE - 1));
  entry->size = size;
  entry->bold = bold;
  entry->underline = underline;
  entry->italic = italic;
  ReadMetrics(*entry);
  return entry;
}

// Metrics need the font selected into the paint DC. With no paint DC, the entry's metrics are left
// as they were.
void CPaintManagerUI::ReadMetrics(FontEntry& entry) const {
  if (!paintDc_) return;
  kw::Selection selected(paintDc_.Get(), entry.font.Get());
  GetTextMetricsW(paintDc_.Get(), &entry.metrics);
}

// Fonts added this way get neither the added bold weight nor ClearType quality.
HFONT CPaintManagerUI::AddFont(CStyleTables& tables, int id, std::wstring_view face, int size, bool bold,
                               bool underline, bool italic) {
  return tables.AddFont(id, MakeFont(face, size, bold, underline, italic, false, false));
}

HFONT CPaintManagerUI::AddFont(int id, std::wstring_view face, int size, bool bold, bool underline, bool italic) {
  // With shareAllFonts_, the font goes into the tables every window shares instead of this
  // window's tables.
  return AddFont(shareAllFonts_ ? SharedTables() : tables_, id, face, size, bold, underline, italic);
}

// The default font is made with addBoldWeight set, so a bold default adds FW_BOLD to the system
// weight.
void CPaintManagerUI::SetDefaultFont(CStyleTables& tables, std::wstring_view face, int size, bool bold,
                                     bool underline, bool italic) {
  tables.SetDefaultFont(MakeFont(face, size, bold, underline, italic, true, false));
}

// The window's tables are searched first, then the shared ones. A negative id or an unknown id
// falls back to the default font, so the result is never null.
const FontEntry* CPaintManagerUI::GetFontInfo(int id) {
  if (id >= 0) {
    if (const FontEntry* entry = tables_.FindFont(id)) return entry;
    if (const FontEntry* entry = SharedTables().FindFont(id)) return entry;
  }
  return &GetDefaultFontInfo();
}

HFONT CPaintManagerUI::GetFont(int id) { return GetFontInfo(id)->font.Get(); }

// Unlike the lookup by id, this one returns null when neither table holds the handle.
const FontEntry* CPaintManagerUI::GetFontInfo(HFONT font) {
  if (const FontEntry* entry = tables_.FindFont(font)) return entry;
  return SharedTables().FindFont(font);
}

// Falls back from the window's default to the shared default, then to the system font. That font's
// metrics are read only while tmHeight is still 0, so a call made before a paint DC exists tries
// again next time.
const FontEntry& CPaintManagerUI::GetDefaultFontInfo() {
  if (const FontEntry* entry = tables_.DefaultFont()) return *entry;
  if (const FontEntry* entry = SharedTables().DefaultFont()) return *entry;
  FontEntry& system = *SharedState().systemFont;
  if (system.metrics.tmHeight == 0) ReadMetrics(system);
  return system;
}

// Each entry is rebuilt from its stored face, unscaled size and flags, so Scale applies the
// current DPI. The rebuild uses the added bold weight and ClearType. The shared tables are remade
// with this window's scale.
void CPaintManagerUI::RebuildFontsForDpi() {
  const auto remake = [this](const FontEntry& entry) {
    return MakeFont(entry.faceName, entry.size, entry.bold, entry.underline, entry.italic, true, true);
  };
  tables_.RemakeFonts(remake);
  SharedTables().RemakeFonts(remake);
}

// An empty view means neither table has a list for that control name.
std::wstring_view CPaintManagerUI::GetDefaultAttributeList(std::wstring_view controlName) const {
  if (const std::wstring* list = tables_.FindDefaultAttributes(controlName)) return *list;
  if (const std::wstring* list = SharedTables().FindDefaultAttributes(controlName)) return *list;
  return {};
}

// Returns null when neither table has the style.
const std::wstring* CPaintManagerUI::GetStyle(std::wstring_view name) const {
  if (const std::wstring* style = tables_.FindStyle(name)) return style;
  return SharedTables().FindStyle(name);
}

}  // namespace DuiLib
