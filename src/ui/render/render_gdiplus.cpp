/*
 * Draws and measures text through GDI+'s flat API, whose entry points are resolved by name from
 * gdiplus.dll into an Api table at construction. The process keeps one instance and never destroys
 * it. DrawText turns a GDI font and DT_* bits into a GDI+ font and string format, using a private
 * font collection for skin fonts. It returns false on any failed call, so the caller falls back to
 * GDI. Private families are cached in a map under a lock, each built once.
 */
#include "ui/render/render_gdiplus.h"

#include <iterator>
#include <memory>
#include <string>

#include "core/system_dll.h"
#include "ui/skin/skin_fonts.h"
#include "ui/skin/ui_process.h"

namespace DuiLib {

namespace {

// The flat API's opaque objects and the one structure it takes by value.
struct GpGraphics;
struct GpFont;
struct GpBrush;
struct GpStringFormat;
struct GpFontCollection;
struct GpFontFamily;
struct RectF {
  float x, y, width, height;
};
constexpr int kOk = 0;

// StringFormatFlags, StringTrimming, StringAlignment and mode values.
constexpr int kFlagMeasureTrailingSpaces = 0x0800;
constexpr int kFlagNoWrap = 0x1000;
constexpr int kFlagNoClip = 0x4000;
constexpr int kTrimmingEllipsisCharacter = 3;
constexpr int kAlignNear = 0, kAlignCenter = 1, kAlignFar = 2;
constexpr int kSmoothingHighQuality = 2;
constexpr int kInterpolationHighQualityBicubic = 7;
constexpr int kUnitPixel = 2;
constexpr int kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4, kStyleStrikeout = 8;

}  // namespace

struct CGdiPlusText::Api {
  int(WINAPI* CreateFromHDC)(HDC, GpGraphics**);
  int(WINAPI* DeleteGraphics)(GpGraphics*);
  int(WINAPI* SetTextRenderingHint)(GpGraphics*, int);
  int(WINAPI* SetSmoothingMode)(GpGraphics*, int);
  int(WINAPI* SetInterpolationMode)(GpGraphics*, int);
  int(WINAPI* CreateFontFromLogfontW)(HDC, const LOGFONTW*, GpFont**);
  int(WINAPI* DeleteFont)(GpFont*);
  int(WINAPI* CreateSolidFill)(DWORD, GpBrush**);
  int(WINAPI* DeleteBrush)(GpBrush*);
  int(WINAPI* StringFormatGetGenericTypographic)(GpStringFormat**);
  int(WINAPI* CloneStringFormat)(const GpStringFormat*, GpStringFormat**);
  int(WINAPI* DeleteStringFormat)(GpStringFormat*);
  int(WINAPI* SetStringFormatFlags)(GpStringFormat*, int);
  int(WINAPI* SetStringFormatAlign)(GpStringFormat*, int);
  int(WINAPI* SetStringFormatLineAlign)(GpStringFormat*, int);
  int(WINAPI* SetStringFormatTrimming)(GpStringFormat*, int);
  int(WINAPI* MeasureString)(GpGraphics*, const WCHAR*, int, const GpFont*, const RectF*, const GpStringFormat*,
                             RectF*, int*, int*);
  int(WINAPI* DrawString)(GpGraphics*, const WCHAR*, int, const GpFont*, const RectF*, const GpStringFormat*,
                          const GpBrush*);
  // For skin fonts; null when gdiplus.dll lacks them (then GDI draws those).
  int(WINAPI* NewPrivateFontCollection)(GpFontCollection**);
  int(WINAPI* PrivateAddMemoryFont)(GpFontCollection*, const void*, int);
  int(WINAPI* CreateFontFamilyFromName)(const WCHAR*, GpFontCollection*, GpFontFamily**);
  int(WINAPI* CreateFont)(const GpFontFamily*, float, int, int, GpFont**);
};

// A skin font's family in a private collection of its own; both live as
// long as the process (fonts made from them may be in use on any thread).
struct CGdiPlusText::PrivateFamily {
  GpFontCollection* collection = nullptr;
  GpFontFamily* family = nullptr;
};

namespace {

// Name and slot of every entry point, resolved in one loop.
template <class Fn>
bool Resolve(HMODULE module, const char* name, Fn& slot) {
  // Null when the module lacks the export.
  slot = kw::ModuleProc<Fn>(module, name);
  return slot != nullptr;
}

bool ResolveAll(HMODULE m, CGdiPlusText::Api& a) {
  // Stops at the first missing export and leaves the rest unresolved. The object is then not
  // loaded, and DrawText always returns false.
  return Resolve(m, "GdipCreateFromHDC", a.CreateFromHDC) && Resolve(m, "GdipDeleteGraphics", a.DeleteGraphics) &&
         Resolve(m, "GdipSetTextRenderingHint", a.SetTextRenderingHint) &&
         Resolve(m, "GdipSetSmoothingMode", a.SetSmoothingMode) &&
         Resolve(m, "GdipSetInterpolationMode", a.SetInterpolationMode) &&
         Resolve(m, "GdipCreateFontFromLogfontW", a.CreateFontFromLogfontW) &&
         Resolve(m, "GdipDeleteFont", a.DeleteFont) && Resolve(m, "GdipCreateSolidFill", a.CreateSolidFill) &&
         Resolve(m, "GdipDeleteBrush", a.DeleteBrush) &&
         Resolve(m, "GdipStringFormatGetGenericTypographic", a.StringFormatGetGenericTypographic) &&
         Resolve(m, "GdipCloneStringFormat", a.CloneStringFormat) &&
         Resolve(m, "GdipDeleteStringFormat", a.DeleteStringFormat) &&
         Resolve(m, "GdipSetStringFormatFlags", a.SetStringFormatFlags) &&
         Resolve(m, "GdipSetStringFormatAlign", a.SetStringFormatAlign) &&
         Resolve(m, "GdipSetStringFormatLineAlign", a.SetStringFormatLineAlign) &&
         Resolve(m, "GdipSetStringFormatTrimming", a.SetStringFormatTrimming) &&
         Resolve(m, "GdipMeasureString", a.MeasureString) && Resolve(m, "GdipDrawString", a.DrawString);
}

// Those that skin fonts need; without them GDI draws skin fonts.
void ResolvePrivateFonts(HMODULE m, CGdiPlusText::Api& a) {
  // NewPrivateFontCollection alone stands for the four: it is cleared when any of them is missing,
  // and FindPrivateFamily checks only it.
  if (!Resolve(m, "GdipNewPrivateFontCollection", a.NewPrivateFontCollection) ||
      !Resolve(m, "GdipPrivateAddMemoryFont", a.PrivateAddMemoryFont) ||
      !Resolve(m, "GdipCreateFontFamilyFromName", a.CreateFontFamilyFromName) ||
      !Resolve(m, "GdipCreateFont", a.CreateFont))
    a.NewPrivateFontCollection = nullptr;
}

}  // namespace

CGdiPlusText& CUiProcess::GdiPlusText() {
  // Never destroyed: a warm-up thread may still be in GDI+ while the process
  // exits, and unloading the module under it would crash the exit. The
  // object keeps a reference of its own; this one goes at once.
  return gdiPlusText_.Get([] {
    // The temporary module handle is released right after the constructor has taken its own
    // reference through the module's path. The empty deleter keeps the object alive to the end of
    // the process.
    return Owned<CGdiPlusText>(new CGdiPlusText(kw::UniqueModule(kw::LoadSystemLibrary(L"gdiplus.dll")).Get()),
                               [](CGdiPlusText*) {});
  });
}

CGdiPlusText::CGdiPlusText(HMODULE module) : api_(std::make_unique<Api>()) {
  // A reference of our own, so that the entry points stay valid.
  if (module) {
    const std::wstring path = kw::ModuleFileName(module);
    // Loading by full path adds a reference to the module already loaded, so the entry points
    // outlive the caller's handle.
    if (!path.empty()) module_.Reset(LoadLibraryW(path.c_str()));
  }
  // loaded_ needs every entry point of ResolveAll; the private-font ones are optional.
  loaded_ = module_ && ResolveAll(module_.Get(), *api_);
  if (loaded_) ResolvePrivateFonts(module_.Get(), *api_);
}

CGdiPlusText::~CGdiPlusText() = default;

void CGdiPlusText::WarmUp() const {
  if (!loaded_) return;
  const Api& a = *api_;
  // A memory DC compatible with the screen is enough to make a Graphics without a window.
  kw::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  LOGFONTW logFont{};
  if (!dc || GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont) != sizeof(logFont)) return;
  kw::GdiPlusPtr<GpGraphics> graphics(a.DeleteGraphics);
  if (a.CreateFromHDC(dc.Get(), graphics.Receive()) != kOk) return;
  kw::GdiPlusPtr<GpFont> font(a.DeleteFont);
  if (a.CreateFontFromLogfontW(dc.Get(), &logFont, font.Receive()) != kOk) return;
  GpStringFormat* format = nullptr;
  // The generic typographic format belongs to GDI+ and is not deleted here.
  if (a.StringFormatGetGenericTypographic(&format) != kOk) return;
  const RectF layout{0, 0, 1000, 100};
  RectF bounds{};
  constexpr wchar_t kSample[] = L"Setup \u5b89\u88c5";
  // The length leaves out the terminating null. drawn_ is not counted, so DrawnCount reports only
  // real texts.
  a.MeasureString(graphics.Get(), kSample, static_cast<int>(std::size(kSample) - 1), font.Get(), &layout, format,
                  &bounds, nullptr, nullptr);
}

const CGdiPlusText::PrivateFamily* CGdiPlusText::FindPrivateFamily(const std::wstring& family) const {
  // Null for faces that are not skin fonts, and when private fonts are unavailable; no lock is
  // taken then.
  const std::vector<unsigned char>* bytes = SkinFontFile(family);
  const Api& a = *api_;
  if (!bytes || !a.NewPrivateFontCollection) return nullptr;
  std::lock_guard guard(familiesLock_);
  auto found = families_.find(family);
  if (found == families_.end()) {
    auto made = std::make_unique<PrivateFamily>();
    // Any failed step leaves family null, but the entry is still stored. A font that does not load
    // is therefore not tried again, and each later call returns null for it.
    if (a.NewPrivateFontCollection(&made->collection) != kOk ||
        a.PrivateAddMemoryFont(made->collection, bytes->data(), static_cast<int>(bytes->size())) != kOk ||
        a.CreateFontFamilyFromName(family.c_str(), made->collection, &made->family) != kOk)
      made->family = nullptr;
    found = families_.emplace(family, std::move(made)).first;
  }
  // Entries are never removed and sit behind unique_ptr, so the returned pointer stays valid while
  // the map grows.
  return found->second->family ? found->second.get() : nullptr;
}

bool CGdiPlusText::DrawText(HDC dc, RECT& rect, std::wstring_view text, const GdiPlusTextStyle& style) const {
  if (!loaded_ || !dc || !style.font) return false;
  const Api& a = *api_;
  LOGFONTW logFont{};
  // Reads the HFONT's LOGFONT; a handle that is not a font fails here.
  if (GetObjectW(style.font, sizeof(logFont), &logFont) != sizeof(logFont)) return false;

  kw::GdiPlusPtr<GpGraphics> graphics(a.DeleteGraphics);
  if (a.CreateFromHDC(dc, graphics.Receive()) != kOk) return false;
  kw::GdiPlusPtr<GpFont> font(a.DeleteFont);
  if (const PrivateFamily* skin = FindPrivateFamily(logFont.lfFaceName)) {
    // Bold from weight 700 upward; the other styles map one to one.
    const int fontStyle = (logFont.lfWeight >= FW_BOLD ? kStyleBold : 0) | (logFont.lfItalic ? kStyleItalic : 0) |
                          (logFont.lfUnderline ? kStyleUnderline : 0) | (logFont.lfStrikeOut ? kStyleStrikeout : 0);
    // The LOGFONT height in pixels, with its sign dropped: lfHeight -14 and 14 both give a 14
    // pixel em.
    const float em = static_cast<float>(logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight);
    if (a.CreateFont(skin->family, em, fontStyle, kUnitPixel, font.Receive()) != kOk) return false;
  } else if (a.CreateFontFromLogfontW(dc, &logFont, font.Receive()) != kOk) {
    // Built from the wide LOGFONT: the narrow route mangles CJK face names.
    return false;
  }
  // Hints 1 to 5 pass as they are; 0, negative or larger values become 0, the system default.
  const int hint = style.renderingHint >= 1 && style.renderingHint <= 5 ? style.renderingHint : 0;
  if (a.SetTextRenderingHint(graphics.Get(), hint) != kOk ||
      a.SetSmoothingMode(graphics.Get(), kSmoothingHighQuality) != kOk ||
      a.SetInterpolationMode(graphics.Get(), kInterpolationHighQualityBicubic) != kOk)
    return false;

  kw::GdiPlusPtr<GpStringFormat> format(a.DeleteStringFormat);
  // The generic format is shared by GDI+; the copy is ours to change.
  GpStringFormat* shared = nullptr;
  if (a.StringFormatGetGenericTypographic(&shared) != kOk || !shared) return false;
  if (a.CloneStringFormat(shared, format.Receive()) != kOk) return false;
  // Trailing spaces are always measured, which GDI+ otherwise leaves out of the measured width.
  int flags = kFlagMeasureTrailingSpaces;
  if (style.format & DT_SINGLELINE) flags |= kFlagNoWrap;
  if (style.format & DT_NOCLIP) flags |= kFlagNoClip;
  // DT_RIGHT wins over DT_CENTER, and DT_BOTTOM over DT_VCENTER. With neither, text sits at the
  // left or top.
  const int align = (style.format & DT_RIGHT) ? kAlignFar : (style.format & DT_CENTER) ? kAlignCenter : kAlignNear;
  const int lineAlign = (style.format & DT_BOTTOM) ? kAlignFar : (style.format & DT_VCENTER) ? kAlignCenter : kAlignNear;
  if (a.SetStringFormatFlags(format.Get(), flags) != kOk || a.SetStringFormatAlign(format.Get(), align) != kOk ||
      a.SetStringFormatLineAlign(format.Get(), lineAlign) != kOk)
    return false;
  if ((style.format & DT_END_ELLIPSIS) && a.SetStringFormatTrimming(format.Get(), kTrimmingEllipsisCharacter) != kOk)
    return false;

  // The layout box is the whole rect, and its width is also the limit the middle ellipsis fits to.
  RectF layout{static_cast<float>(rect.left), static_cast<float>(rect.top),
               static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top)};
  auto measure = [&](const std::wstring& s, RectF& bounds) {
    return a.MeasureString(graphics.Get(), s.c_str(), static_cast<int>(s.size()), font.Get(), &layout, format.Get(),
                           &bounds, nullptr, nullptr) == kOk;
  };
  std::wstring shown(text);
  if (style.format & DT_CALCRECT) {
    RectF bounds{};
    if (!measure(shown, bounds)) return false;
    // The measured size is rounded and one pixel added: a width of 52.4 gives rect.right = left +
    // 53.
    rect.right = rect.left + static_cast<int>(bounds.width + 0.5f) + 1;
    rect.bottom = rect.top + static_cast<int>(bounds.height + 0.5f) + 1;
    ++drawn_;
    return true;
  }
  if (style.format & kTextMiddleEllipsis) {
    // Characters before the middle give way to "..." until the text fits.
    const std::size_t middle = shown.size() / 2;
    RectF bounds{};
    if (!measure(shown, bounds)) return false;
    for (std::size_t removed = 1; bounds.width > layout.width && removed <= middle; ++removed) {
      shown = std::wstring(text.substr(0, middle - removed)) + L"..." + std::wstring(text.substr(middle));
      if (!measure(shown, bounds)) return false;
    }
  }
  kw::GdiPlusPtr<GpBrush> brush(a.DeleteBrush);
  if (a.CreateSolidFill(style.argb, brush.Receive()) != kOk) return false;
  // Both passes draw the same string with the same brush at the same place.
  for (int pass = 0; pass < (style.drawTwice ? 2 : 1); ++pass) {
    if (a.DrawString(graphics.Get(), shown.c_str(), static_cast<int>(shown.size()), font.Get(), &layout, format.Get(),
                     brush.Get()) != kOk)
      return false;
  }
  // Counted once per call, not per pass.
  ++drawn_;
  return true;
}

}  // namespace DuiLib
