// The text host alone over the system's text engine, in a plain window.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/handles.h"
#include "core/system_dll.h"
#include "ui/txt_win_host.h"
#include "white_surface.h"

namespace {

using DuiLib::CTxtWinHost;
using DuiLib::TextEngineSource;
using DuiLib::TextHostSettings;

// Records what the engine asks of its control.
class RecordingSite : public DuiLib::ITxtHostSite {
 public:
  // Keeps the window handle for HostWindow; the public fields below are set, read and reset
  // directly by the tests.
  explicit RecordingSite(HWND window) : window_(window) {}
  HWND HostWindow() const override { return window_; }
  // A test sets layered to make the host treat its window as layered.
  bool IsHostLayered() const override { return layered; }
  void HostInvalidate(const RECT& rect) override { invalidated.push_back(rect); }
  // Records each requested timer id and reports success without creating a timer.
  bool HostSetTimer(UINT id, UINT) override {
    timers.push_back(id);
    return true;
  }
  void HostKillTimer(UINT) override {}
  void HostSetCapture(bool) override {}
  void HostSetFocus() override {}
  // Counts only EN_CHANGE, which the engine sends because SetUp enables it in the event mask.
  HRESULT HostNotify(DWORD code, void*) override {
    if (code == EN_CHANGE) ++changes;
    return S_OK;
  }

  bool layered = false;
  int changes = 0;
  std::vector<RECT> invalidated;
  std::vector<UINT> timers;

 private:
  HWND window_;
};

class PlainWindow {
 public:
  // The window class is registered on every construction; when the class already exists
  // RegisterClassW fails and the window is created from the existing class. The window is never
  // shown.
  PlainWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KwHostTestWindow";
    RegisterClassW(&wc);
    window_.Reset(CreateWindowExW(0, wc.lpszClassName, L"host test", WS_POPUP, 0, 0, 400, 100, nullptr, nullptr,
                                  wc.hInstance, nullptr));
  }
  HWND Get() const { return window_.Get(); }

 private:
  kw::UniqueWindow window_;
};

// Single-line plain-text settings: a 14-pixel Tahoma font in blue, a transparent background and
// horizontal autoscroll. The format tests read these values back through the host.
TextHostSettings PathFieldSettings() {
  TextHostSettings settings;
  settings.font.lfHeight = -14;
  settings.font.lfWeight = FW_NORMAL;
  settings.font.lfCharSet = DEFAULT_CHARSET;
  wcscpy(settings.font.lfFaceName, L"Tahoma");
  settings.textColor = RGB(0, 0, 255);
  settings.rich = false;
  settings.multiLine = false;
  settings.transparent = true;
  settings.scrollBars = ES_AUTOHSCROLL;
  return settings;
}

// Members are built in declaration order, so window_ exists before site_ takes its handle, and
// host_ is released before either of them.
class TextHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(window_.Get(), nullptr);
    host_ = CTxtWinHost::Create(site_, PathFieldSettings(), L"C:\\Program Files\\KWSweep");
    ASSERT_TRUE(host_) << "the system's text engine was not created";
    // Without ENM_CHANGE the engine sends no EN_CHANGE, and the change count would stay at zero.
    host_->Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
    // The client rect is 200 x 30 at (10, 10); the extent, drawing, scrolling and caret checks
    // rely on these numbers.
    host_->SetClientRect(RECT{10, 10, 210, 40});
  }

  PlainWindow window_;
  RecordingSite site_{window_.Get()};
  kw::ComPtr<CTxtWinHost> host_;
};

TEST_F(TextHost, InitialTextAndReplacementRoundTrip) {
  EXPECT_EQ(host_->GetText(), L"C:\\Program Files\\KWSweep");
  const std::wstring cases[] = {
      L"D:\\软件\\清理工具",              // Chinese
      L"C:\\Cafe\u0301\\n\u0303o\u0308",  // combining acute, tilde and diaeresis
      L"E:\\\U0001F600\\x",               // a surrogate pair
      L"",
  };
  // The empty string comes last, so clearing the text is checked too.
  for (const std::wstring& text : cases) {
    host_->ReplaceAllText(text);
    EXPECT_EQ(host_->GetText(), text);
  }
}

TEST_F(TextHost, TypedCharactersChangeTheTextOnceEach) {
  host_->OnSetFocus();
  host_->Send(EM_SETSEL, -1, -1);
  // Reset after the focus and selection calls, so only the three typed characters are counted,
  // each raising exactly one EN_CHANGE.
  site_.changes = 0;
  for (wchar_t ch : std::wstring(L"\\Ab")) host_->Send(WM_CHAR, ch, 1);
  EXPECT_EQ(host_->GetText(), L"C:\\Program Files\\KWSweep\\Ab");
  EXPECT_EQ(site_.changes, 3);
}

TEST_F(TextHost, FormatsAndPropertyBitsFollowTheSettings) {
  const int dpi = DuiLib::LogicalDpiOf(window_.Get());
  const CHARFORMAT2W& cf = host_->CharFormat();
  // A 14-pixel height in twips is 14 * 1440 / dpi, e.g. 210 at 96 dpi.
  EXPECT_EQ(cf.yHeight, 14 * 1440 / dpi);
  EXPECT_STREQ(cf.szFaceName, L"Tahoma");
  EXPECT_EQ(cf.crTextColor, RGB(0, 0, 255));
  EXPECT_EQ(cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), 0u);
  EXPECT_EQ(host_->ParaFormat().wAlignment, PFA_LEFT);
  // A single default tab stop at 720 twips, half an inch.
  EXPECT_EQ(host_->ParaFormat().cTabCount, 1);
  EXPECT_EQ(host_->ParaFormat().rgxTabs[0], 720);

  DWORD bits = 0;
  host_->TxGetPropertyBits(TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_READONLY | TXTBIT_WORDWRAP, &bits);
  // None of the asked bits is set for a single-line, plain, editable field without word wrap.
  EXPECT_EQ(bits, 0u);
  host_->SetReadOnly(true);
  host_->TxGetPropertyBits(TXTBIT_READONLY | TXTBIT_RICHTEXT, &bits);
  EXPECT_EQ(bits, static_cast<DWORD>(TXTBIT_READONLY));
  // The engine itself refuses typing now.
  host_->Send(EM_SETSEL, -1, -1);
  host_->Send(WM_CHAR, L'z', 1);
  EXPECT_EQ(host_->GetText(), L"C:\\Program Files\\KWSweep");

  TXTBACKSTYLE style{};
  host_->TxGetBackStyle(&style);
  EXPECT_EQ(style, TXTBACK_TRANSPARENT);
  SIZEL extent = host_->Extent();
  // Extent is in HIMETRIC: 200 * 2540 / dpi, which is 5291 at 96 dpi after integer division; the
  // height gives 30 * 2540 / 96 = 793.
  EXPECT_EQ(extent.cx, 200 * 2540 / dpi);
  EXPECT_EQ(extent.cy, 30 * 2540 / dpi);

  LOGFONTW bold = PathFieldSettings().font;
  bold.lfWeight = FW_BOLD;
  bold.lfItalic = TRUE;
  bold.lfHeight = -21;
  host_->SetFont(bold);
  // lfHeight -21 becomes 21 * 1440 / dpi twips, i.e. 315 at 96 dpi.
  EXPECT_EQ(host_->CharFormat().yHeight, 21 * 1440 / dpi);
  EXPECT_EQ(host_->CharFormat().dwEffects & (CFE_BOLD | CFE_ITALIC), static_cast<DWORD>(CFE_BOLD | CFE_ITALIC));
}

using Surface = kwtest::WhiteSurface;

// Draws onto a 260 x 60 surface. Every changed pixel must lie inside the 200 x 30 client rect at
// (10, 10), and enough of them must carry the text colour.
TEST_F(TextHost, DrawsTransparentlyInsideItsClientRectOnly) {
  Surface surface(260, 60);
  const RECT all{0, 0, 260, 60};
  host_->Draw(surface.dc.Get(), all);
  GdiFlush();
  int inside = 0;
  int outside = 0;
  int blue = 0;
  for (int y = 0; y < surface.height; ++y) {
    for (int x = 0; x < surface.width; ++x) {
      if (!surface.Changed(x, y)) continue;
      const bool in = x >= 10 && x < 210 && y >= 10 && y < 40;
      ++(in ? inside : outside);
      const std::uint32_t p = surface.pixels[y * surface.width + x];
      // Counts pixels whose lowest byte is more than 40 above the third byte, the test's sign of
      // the blue text colour.
      if ((p & 0xFF) > ((p >> 16) & 0xFF) + 40) ++blue;
    }
  }
  EXPECT_GT(inside, 50) << "no text drawn";
  EXPECT_EQ(outside, 0);
  EXPECT_GT(blue, 20) << "the text colour is not used";
  // The background stayed: the corners of the client rect are untouched.
  EXPECT_FALSE(surface.Changed(10, 10));
  EXPECT_FALSE(surface.Changed(209, 39));
}

TEST_F(TextHost, LongPathScrollsToKeepTheCaretVisible) {
  // Adds 7-character segments until the path reaches 320 characters: 3 + 7 * 45 = 318 falls short,
  // so 46 segments give 325.
  std::wstring path = L"C:\\";
  while (path.size() < 320) path += L"folder\\";
  host_->OnSetFocus();
  host_->ReplaceAllText(path);
  const LRESULT length = static_cast<LRESULT>(path.size());
  // Puts the caret after the last character, then asks the engine to scroll it into view.
  host_->Send(EM_SETSEL, length, length);
  host_->Send(EM_SCROLLCARET);
  POINTL last{};
  host_->Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), length - 1);
  POINTL first{};
  host_->Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
  // The last character must lie horizontally inside the client rect, and the first must have
  // scrolled out to its left.
  EXPECT_GE(last.x, 10);
  EXPECT_LT(last.x, 210) << "the end of the path is outside the field";
  EXPECT_LT(first.x, 10) << "the start did not scroll out of view";
  EXPECT_EQ(host_->GetText(), path);
}

// With the site reporting a layered window, moving the caret must invalidate both the old and the
// new caret rectangle.
TEST_F(TextHost, CaretFollowsTheEngineAndInvalidatesOnLayeredWindows) {
  site_.layered = true;
  host_->OnSetFocus();
  EXPECT_TRUE(host_->IsCaretShown());
  const RECT caret = host_->CaretRect();
  EXPECT_GT(caret.bottom - caret.top, 0);
  EXPECT_GT(caret.right - caret.left, 0);
  EXPECT_GE(caret.left, 10);
  // Cleared so that only invalidations caused by the selection change are examined.
  site_.invalidated.clear();
  host_->Send(EM_SETSEL, 5, 5);
  const RECT moved = host_->CaretRect();
  EXPECT_NE(moved.left, caret.left);
  bool oldSeen = false;
  bool newSeen = false;
  for (const RECT& r : site_.invalidated) {
    oldSeen |= EqualRect(&r, &caret) != FALSE;
    newSeen |= EqualRect(&r, &moved) != FALSE;
  }
  EXPECT_TRUE(oldSeen);
  EXPECT_TRUE(newSeen);
  host_->OnKillFocus();
  EXPECT_FALSE(host_->IsCaretShown());
}

// Loads a library from the test executable's folder; it is the loader for the case whose DLL sits
// beside the tests.
HMODULE LoadBesideTests(const wchar_t* name) { return kw::LoadLibraryBesideExecutable(name); }

// Each case breaks one step of creating the engine: the library, the entry point, the exported
// IID, the created object or the queried interface. Create must return an empty pointer in every
// case.
TEST(TextHostWithoutEngine, EveryMissingPieceLeavesNoHost) {
  PlainWindow window;
  RecordingSite site(window.Get());
  struct Case {
    const char* what;
    TextEngineSource source;
  };
  const Case cases[] = {
      {"library", {L"KwNoSuchTextEngine.dll", "CreateTextServices", "IID_ITextServices", nullptr}},
      {"entry point", {L"Msftedit.dll", "KwNoSuchEntry", "IID_ITextServices", nullptr}},
      {"IID export", {L"Msftedit.dll", "CreateTextServices", "KwNoSuchIid", nullptr}},
      {"object", {L"kwtest_text_engine.dll", "CreateTextServices", "IID_ITextServices", LoadBesideTests}},
      // The object exists but has no interface of that IID.
      {"interface", {L"Msftedit.dll", "CreateTextServices", "IID_ITextHost", nullptr}},
  };
  for (const Case& c : cases) {
    kw::ComPtr<CTxtWinHost> host = CTxtWinHost::Create(site, PathFieldSettings(), L"x", c.source);
    EXPECT_FALSE(host) << c.what;
  }
  // The stand-in itself loads: its object is what is missing.
  kw::UniqueModule standin(LoadBesideTests(L"kwtest_text_engine.dll"));
  // Loading the same DLL directly succeeds, so the object case failed at creating the object, not
  // at loading the library.
  EXPECT_TRUE(standin);
}

}  // namespace
