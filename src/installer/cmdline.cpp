#include "installer/cmdline.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace kw {

namespace {

// Trimmed from both ends of a value: the blank and the control units below
// U+001E (U+001E and U+001F are kept).
bool IsTrimmed(wchar_t c) { return c == L' ' || c <= 0x1D; }

std::wstring TrimValue(const std::wstring& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  std::wstring value = text.substr(begin, end - begin);
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
    value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

CCmdLineParser::CCmdLineParser(std::wstring commandLine) : commandLine_(std::move(commandLine)) {
  // Quotes do not protect a "/": every "/" starts a new option.
  std::size_t pos = 0;
  while (pos < commandLine_.size()) {
    const std::size_t slash = commandLine_.find(L'/', pos);
    const std::size_t end = slash == std::wstring::npos ? commandLine_.size() : slash;
    if (end > pos) {
      const std::wstring token = commandLine_.substr(pos, end - pos);
      const std::size_t blank = token.find(L' ');
      if (blank == std::wstring::npos)
        options_[token] = std::wstring();
      else
        options_[token.substr(0, blank)] = TrimValue(token.substr(blank));
    }
    pos = end + 1;
  }
}

bool CCmdLineParser::GetValue(const std::wstring& name, std::wstring& value) const {
  value.clear();
  const auto it = options_.find(name);
  if (it == options_.end()) return false;
  value = it->second;
  return true;
}

std::uint32_t ParseHandleValue(const std::wstring& text) {
  // As wcstoul reads it where unsigned long has 32 bits, whatever its width
  // here: leading space, a sign, decimal digits; a magnitude beyond 32 bits
  // saturates, and a '-' negates modulo 2^32.
  std::size_t at = 0;
  while (at < text.size() && std::iswspace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
  constexpr std::uint64_t kBeyond = std::uint64_t{1} << 32;
  std::uint64_t magnitude = 0;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
    magnitude = std::min(magnitude * 10 + static_cast<std::uint64_t>(text[at] - L'0'), kBeyond);
  if (magnitude == kBeyond) return 0xFFFFFFFFu;
  const auto value = static_cast<std::uint32_t>(magnitude);
  return negative ? 0u - value : value;
}

}  // namespace kw
