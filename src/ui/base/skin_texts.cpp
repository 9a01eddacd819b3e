/*
 * Keeps a skin's overrides of the built-in texts in a mutex-guarded store indexed by TextId,
 * falling back to each entry's default in kSkinTexts. SetSkinText finds an entry by name and
 * stores the value, SkinText and SkinTextFilled read it under the same lock, and ResetSkinTexts
 * clears every override. The compile-time order check is what lets an id be used directly as an
 * index into both the table and the store.
 */
#include "ui/base/skin_texts.h"

#include <array>
#include <mutex>
#include <optional>


namespace DuiLib {

namespace {

constexpr std::size_t kTextCount = std::size(kSkinTexts);

// The table is indexed by id: each entry sits at its id's place.
constexpr bool TableInIdOrder() {
  for (std::size_t i = 0; i < kTextCount; ++i)
    if (static_cast<std::size_t>(kSkinTexts[i].id) != i) return false;
  return true;
}
static_assert(TableInIdOrder(), "kSkinTexts lists the ids in their order");

// Written while the skin is built, read by any thread (the script-error box
// may come from the install worker).
struct SkinTextStore {
  std::mutex lock;
  std::array<std::optional<std::wstring>, kTextCount> texts;
};

SkinTextStore& Store() {
  // A function-local static, so the store is built on first use and its initialisation is
  // thread-safe under C++11 and later.
  static SkinTextStore store;
  return store;
}

}  // namespace

const SkinTextEntry* FindSkinText(std::wstring_view name) {
  for (const SkinTextEntry& entry : kSkinTexts)
    if (name == entry.name) return &entry;
  return nullptr;
}

std::wstring SkinText(TextId id) {
  const std::size_t index = static_cast<std::size_t>(id);
  SkinTextStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  const std::optional<std::wstring>& text = store.texts[index];
  // The copy is made while the lock is held, so a concurrent SetSkinText cannot change the string
  // under the caller.
  return text ? *text : std::wstring(kSkinTexts[index].fallback);
}

bool SetSkinText(std::wstring_view name, std::wstring_view value) {
  const SkinTextEntry* entry = FindSkinText(name);
  if (!entry || value.size() > kMaxSkinTextLength) return false;
  SkinTextStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  store.texts[static_cast<std::size_t>(entry->id)] = std::wstring(value);
  return true;
}

void ResetSkinTexts() {
  SkinTextStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  for (auto& text : store.texts) text.reset();
}

std::wstring SkinTextFilled(TextId id, std::wstring_view filled) {
  std::wstring text = SkinText(id);
  const wchar_t* placeholder = kSkinTexts[static_cast<std::size_t>(id)].placeholder;
  if (!placeholder) return text;
  const std::size_t at = text.find(placeholder);
  // Only the first occurrence is replaced, and a skin text without the placeholder comes back
  // unchanged.
  if (at != std::wstring::npos) text.replace(at, std::wstring_view(placeholder).size(), filled);
  return text;
}

}  // namespace DuiLib
