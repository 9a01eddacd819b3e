#include "core/silent_box.h"

#include <initializer_list>

#include "core/encoding.h"
#include "core/log.h"
#include "core/trace.h"

namespace kw {

int DefaultButtonOf(UINT flags) {
  std::initializer_list<int> buttons;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: buttons = {IDRETRY, IDCANCEL}; break;
    case MB_CANCELTRYCONTINUE: buttons = {IDCANCEL, IDTRYAGAIN, IDCONTINUE}; break;
    default: buttons = {IDOK}; break;  // MB_OK, and types the system does not know
  }
  const std::size_t chosen = (flags & MB_DEFMASK) >> 8;
  return chosen < buttons.size() ? buttons.begin()[chosen] : *buttons.begin();
}

int AnswerUnshown(const std::wstring& text, const std::wstring& caption, UINT flags) {
  const int answer = DefaultButtonOf(flags);
  DebugTrace(L"box not shown (silent run): %s: %s -> %d\r\n", caption.c_str(), text.c_str(), answer);
  KW_LOG_INFO("box not shown (silent run), answered {}: {}: {}", answer, WideToUtf8(caption), WideToUtf8(text));
  return answer;
}

}  // namespace kw
