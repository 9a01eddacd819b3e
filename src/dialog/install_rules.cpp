/*
 * Implements the install dialog's pure rules: path components and folder picks, parsing the
 * required disk space, the skin-filled texts, progress stepping and timing, background rotation
 * and the launcher's program path. Each function stands alone and takes only its arguments. The
 * folder helpers build on LastPathComponent, and the two path cutters share kPathBuffer.
 */
#include "dialog/install_rules.h"

#include <cstdio>
#include <cwchar>
#include <limits>

#include "ui/base/skin_texts.h"

namespace kw::dialog {

namespace {

// InstallPathForScript keeps up to all 260 units, while ProgramPath keeps 259 so the terminator
// still fits.
constexpr std::size_t kPathBuffer = 260;  // units, terminator included

}  // namespace

std::wstring_view LastPathComponent(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  // A path ending in a separator gives an empty component: "C:\A/" gives "".
  return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

bool EndsWithBaseName(std::wstring_view path, std::wstring_view baseName) {
  return LastPathComponent(path) == baseName;
}

std::optional<std::wstring> FolderForPick(std::wstring_view picked, std::wstring_view baseName) {
  if (picked.empty()) return std::nullopt;
  std::wstring folder(picked);
  if (EndsWithBaseName(picked, baseName)) return folder;
  // A separator is added only when the pick lacks one: "C:\Apps" with base "KW" gives
  // "C:\Apps\KW", and "C:\" gives "C:\KW".
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder + std::wstring(baseName);
}

std::optional<std::uint64_t> ParseRequiredBytes(std::wstring_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == L' ' || (text[at] >= L'\t' && text[at] <= L'\r'))) ++at;
  if (at < text.size() && text[at] == L'+') ++at;
  std::uint64_t value = 0;
  const std::size_t first = at;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[at] - L'0');
    // value*10+digit fits exactly when value <= (max-digit)/10; once saturated, every later digit
    // fails this test, so the value stays at max.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      value = std::numeric_limits<std::uint64_t>::max();
    else
      value = value * 10 + digit;
  }
  // No digit after the blanks and '+' (as in "+" or " x") gives nothing rather than zero.
  if (at == first) return std::nullopt;
  return value;
}

float BytesAsMegabytes(std::uint64_t bytes) { return static_cast<float>(bytes) / 1024.0f / 1024.0f; }

std::wstring NotEnoughSpaceText(std::uint64_t bytes) {
  wchar_t megabytes[64];
  // 1572864 bytes prints as "1.50".
  std::swprintf(megabytes, std::size(megabytes), L"%0.2f", static_cast<double>(BytesAsMegabytes(bytes)));
  return DuiLib::SkinTextFilled(DuiLib::TextId::kNotEnoughSpace, megabytes);
}

std::vector<std::wstring> FolderChain(std::wstring_view path) {
  std::vector<std::wstring> chain;
  // The "C:" prefix is skipped, so the first entry is "C:\A" and never the bare drive.
  const bool drive = path.size() >= 2 && path[1] == L':';
  std::size_t at = drive ? 2 : 0;
  while (at < path.size()) {
    while (at < path.size() && (path[at] == L'\\' || path[at] == L'/')) ++at;
    const std::size_t end = path.find_first_of(L"\\/", at);
    const std::size_t stop = end == std::wstring_view::npos ? path.size() : end;
    // Runs of separators, and one at the end, give no entry: "C:\A\B\" stops with at equal to its
    // size.
    if (stop > at) chain.emplace_back(path.substr(0, stop));
    at = stop;
  }
  return chain;
}

std::wstring InstallPathForScript(std::wstring_view fieldText) {
  std::wstring path(fieldText.substr(0, kPathBuffer));
  // Only one backslash goes; a trailing '/' stays.
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

std::optional<Placeholder> FindPlaceholder(std::wstring_view text) {
  const std::size_t first = text.find(L'$');
  if (first == std::wstring_view::npos) return std::nullopt;
  const std::size_t second = text.find(L'$', first + 1);
  if (second == std::wstring_view::npos) return std::nullopt;
  Placeholder placeholder;
  placeholder.token = std::wstring(text.substr(first, second - first + 1));
  // "a$x$b" gives token "$x$" and name "x"; "$$" gives an empty name.
  placeholder.name = std::wstring(text.substr(first + 1, second - first - 1));
  return placeholder;
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view token, std::wstring_view value) {
  std::wstring result;
  if (token.empty()) return std::wstring(text);
  std::size_t from = 0;
  // The search resumes after each match, so text inserted from `value` is never searched again.
  for (std::size_t at; (at = text.find(token, from)) != std::wstring_view::npos; from = at + token.size()) {
    result.append(text.substr(from, at - from));
    result.append(value);
  }
  result.append(text.substr(from));
  return result;
}

// With maximum 100, value 98 stays 98, because 100 < 100 fails.
int NextProgressValue(int value, int maximum) { return value + 2 < maximum ? value + 2 : value; }

std::wstring ProgressText(int value) {
  return DuiLib::SkinTextFilled(DuiLib::TextId::kProgress, std::to_wstring(value));
}

std::uint32_t ProgressElapse(std::uint64_t payloadBytes) {
  const double ticks = static_cast<double>(payloadBytes) * 0.000309651279221807 / 100.0;
  // The cast drops the fraction, so a payload small enough gives 0 ticks.
  return static_cast<std::uint32_t>(ticks);
}

// Cycles 0, 1, 2, 0: index 2 gives 0.
int NextBackgroundIndex(std::uintptr_t index) { return static_cast<int>((index + 1) % 3); }

std::wstring BackgroundImage(int index) { return L"Image/InstallBk" + std::to_wstring(index) + L".png"; }

std::wstring ProgramPath(std::wstring_view expandedFolder, std::wstring_view programName) {
  std::wstring path(expandedFolder.substr(0, kPathBuffer - 1));
  return path + L"\\" + std::wstring(programName);
}

}  // namespace kw::dialog
