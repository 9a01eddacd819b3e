// A box in a silent run: nobody is there to answer it, and nothing may wait
// for anybody. Its text goes to the daily log and its default button is the
// answer, as if a person had pressed Enter.
#pragma once
#include <windows.h>

#include <string>

namespace kw {

// The button MB_DEFBUTTONn picks among the buttons of the box's type (IDOK,
// IDCANCEL, ...); the first button when n names none or the Help button.
int DefaultButtonOf(UINT flags);

// Logs the box and returns DefaultButtonOf(flags).
int AnswerUnshown(const std::wstring& text, const std::wstring& caption, UINT flags);

}  // namespace kw
