#include "core/silent_box.h"

#include <iterator>

#include "core/encoding.h"
#include "core/log.h"
#include "core/trace.h"

namespace kw {

int DefaultButtonOf(UINT flags) {
  // The buttons of each box type, in the order the box shows them.
  static constexpr int kButtons[][3] = {
      {IDOK},                              // MB_OK
      {IDOK, IDCANCEL},                    // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
      {IDYES, IDNO},                       // MB_YESNO
      {IDRETRY, IDCANCEL},                 // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
  };
  const UINT type = flags & MB_TYPEMASK;
  // A type the system does not know shows OK.
  const int* buttons = kButtons[type < std::size(kButtons) ? type : MB_OK];
  const UINT chosen = (flags & MB_DEFMASK) >> 8;
  return chosen < 3 && buttons[chosen] != 0 ? buttons[chosen] : buttons[0];
}

int AnswerUnshown(const std::wstring& text, const std::wstring& caption, UINT flags) {
  const int answer = DefaultButtonOf(flags);
  DebugTrace(L"box not shown (silent run): %s: %s -> %d\r\n", caption.c_str(), text.c_str(), answer);
  KW_LOG_INFO("box not shown (silent run), answered {}: {}: {}", answer, WideToUtf8(caption), WideToUtf8(text));
  return answer;
}

}  // namespace kw
