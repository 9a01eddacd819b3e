// Time from Create to the first completed paint of a 600x460 layered window
// with 44 controls, and the memory its painting surface takes. Prints
// figures, asserts nothing about time: ui_framework_bench.exe [runs|--smoke]
// --smoke: one run. Exits 1 when the window cannot be made or its controls
// or surface are not what the skin asks for.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding.h"
#include "ui/container.h"
#include "ui/paint_manager.h"
#include "ui/ui_actions.h"
#include "ui/window_base.h"

namespace {

// The whole skin as markup held in code; it yields 44 controls: root layout, header row, its two
// controls and the tab layout (5), plus three pages of 13 each (39).
std::wstring Skin() {
  std::wstring skin =
      L"<Window size=\"600,460\" layered=\"true\" caption=\"0,0,0,66\"><Font id=\"0\" name=\"Tahoma\" size=\"12\" "
      L"default=\"true\"/><VerticalLayout bkcolor=\"#FFF4F6F8\">"
      L"<HorizontalLayout height=\"66\" bkcolor=\"#FF2A5CAA\"><Control/><Control width=\"24\" height=\"24\" "
      L"vertpaddingcenter=\"true\" bkcolor=\"#FFFFFFFF\"/></HorizontalLayout><TabLayout>";
  // Each page is one vertical layout with four rows, each row a horizontal layout holding two
  // controls, so 1 + 4 × 3 = 13 controls a page.
  for (int page = 0; page < 3; ++page) {
    skin += L"<VerticalLayout inset=\"50,20,50,20\" childpadding=\"6\">";
    for (int row = 0; row < 4; ++row) {
      skin += L"<HorizontalLayout height=\"34\" childpadding=\"8\"><Control bkcolor=\"#FFDDE3EA\"/>"
              L"<Control width=\"38\" bkcolor=\"#FF6A8FCC\" bordercolor=\"#FF333333\" bordersize=\"1\"/>"
              L"</HorizontalLayout>";
    }
    skin += L"</VerticalLayout>";
  }
  skin += L"</TabLayout></VerticalLayout></Window>";
  return skin;
}

// Hands Skin()'s markup back where the base class asks for its skin, and exposes the paint manager
// so the loop below can see paints and the surface.
class BenchWindow : public DuiLib::WindowImplBase {
 public:
  DuiLib::CPaintManagerUI& Manager() { return paintManager_; }

 protected:
  std::wstring_view GetWindowClassName() const override { return L"KwFrameworkBench"; }
  std::wstring GetSkinFile() override { return Skin(); }
};

// Tick difference scaled to milliseconds: 30000 ticks at a 10 MHz frequency gives 3.0 ms.
double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Finds controls of any class, with no start control, and counts them for the check against
// kExpectedControls.
int CountControls(DuiLib::CPaintManagerUI& manager) {
  return static_cast<int>(manager.FindSubControlsByClass(nullptr, L"*").size());
}

constexpr int kExpectedControls = 44;
// Four bytes a pixel over the window's 600 by 460 client, 1,104,000 bytes.
constexpr std::size_t kExpectedSurfaceBytes = 600 * 460 * 4;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool smoke = argc > 1 && std::wstring_view(argv[1]) == L"--smoke";
  // "--smoke" gives 1 run, a number gives that many (anything below 1, including non-numeric text,
  // gives 1), no argument gives 5.
  const int runs = smoke ? 1 : argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
  // A skin that cannot be built ends the process with 1; its box would wait
  // for a person, so its text goes to stderr instead.
  const DuiLib::ScopedUiActions noBoxes(DuiLib::UiActions{
      [](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
        std::fprintf(stderr, "%s: %s\n", kw::WideToUtf8(caption).c_str(), kw::WideToUtf8(text).c_str());
        // IDOK lets the framework carry on as if someone had dismissed the box.
        return IDOK;
      },
      nullptr});
  std::vector<double> times;
  std::size_t surfaceBytes = 0;
  int controls = 0;
  // A fresh window each run, so every timing includes Create, skin building and the first paint.
  for (int run = 0; run < runs; ++run) {
    BenchWindow window;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!window.Create(nullptr, L"KW Framework Bench", 0x96C80000, WS_EX_WINDOWEDGE)) {
      std::fprintf(stderr, "the window could not be made\n");
      return 1;
    }
    window.ShowWindow(true, true);
    MSG message{};
    // Pumps messages until the first paint completes, or stops when GetMessageW returns 0 on
    // WM_QUIT or -1 on error; the paint manager sees each message first and handles it alone when
    // it reports true.
    while (window.Manager().CompletedPaints() == 0 && GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (!DuiLib::CPaintManagerUI::TranslateMessage(&message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    times.push_back(Milliseconds(start, end));
    // Surface size and control count come from the last run only.
    surfaceBytes = window.Manager().GetOffscreenSurface().ByteSize();
    controls = CountControls(window.Manager());
    DestroyWindow(window.GetHWND());
  }
  // Sorted so front is min, back is max and the middle index the median; with 4 runs that index is
  // 2, the upper of the two middle values.
  std::sort(times.begin(), times.end());
  std::printf("controls: %d\n", controls);
  std::printf("create to first completed paint (ms): min %.2f median %.2f max %.2f over %d runs\n", times.front(),
              times[times.size() / 2], times.back(), runs);
  std::printf("painting surface: %zu bytes (600 x 460 x 4)\n", surfaceBytes);
  // Only the structure is checked; the timings never decide the exit code.
  if (controls != kExpectedControls || surfaceBytes != kExpectedSurfaceBytes) {
    std::fprintf(stderr, "expected %d controls and a surface of %zu bytes\n", kExpectedControls,
                 kExpectedSurfaceBytes);
    return 1;
  }
  return 0;
}
