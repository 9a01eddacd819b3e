/*
 * Walks a parsed skin's element tree and gathers the images its first screen needs. Collect
 * recurses depth-first in document order. It skips resource elements, hidden elements and the
 * unselected pages of a TabLayout, and keeps each attribute whose name ends in "image" and names
 * no later state. Each kept value is parsed into a descriptor; duplicates are dropped and the list
 * stops at kMaxFirstViewImages.
 */
#include "ui/skin/first_view_images.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ui/skin/markup.h"
#include "ui/base/skin_limits.h"
#include "ui/base/value_parse.h"

namespace DuiLib {

namespace {

// These elements are skipped together with everything below them.
constexpr std::array<std::wstring_view, 5> kResourceElements = {L"Font", L"Image", L"Default", L"Style", L"Include"};
// Images of states a window does not start in.
constexpr std::array<std::wstring_view, 4> kLaterStates = {L"hot", L"pushed", L"focused", L"disabled"};

bool IsResource(std::wstring_view name) {
  return std::find(kResourceElements.begin(), kResourceElements.end(), name) != kResourceElements.end();
}

// "bkimage" is kept. "hotimage" and "pushedforeimage" are not, since a state name anywhere in the
// name rules it out.
bool IsFirstStateImage(std::wstring_view attribute) {
  constexpr std::wstring_view kSuffix = L"image";
  if (attribute.size() < kSuffix.size() || attribute.substr(attribute.size() - kSuffix.size()) != kSuffix)
    return false;
  return std::none_of(kLaterStates.begin(), kLaterStates.end(),
                      [&](std::wstring_view state) { return attribute.find(state) != std::wstring_view::npos; });
}

bool Shows(const CMarkupElement& element) {
  const std::wstring_view visible = element.GetAttributeValue(L"visible");
  // A missing "visible" attribute counts as shown.
  return visible.empty() || ParseBool(visible);
}

void Collect(const CMarkupElement& parent, const DescriptorContext& context, int depth, std::vector<ImageRequest>& out) {
  // Deeper markup fails to build anyway.
  if (depth > kMaxSkinNesting) return;
  const bool tab = std::wstring_view(parent.GetName()) == L"TabLayout";
  const std::wstring_view selected = parent.GetAttributeValue(L"selectedid");
  // With selectedid="1", only the second non-resource child is walked; without the attribute, the
  // first.
  const int page = tab && !selected.empty() ? ParseInt(selected) : 0;
  int index = 0;
  for (CMarkupElement node = parent.GetFirstChild(); node.IsValid(); node = node.GetNextSibling()) {
    if (IsResource(node.GetName())) continue;
    // Counted before the visibility test, so hidden pages keep their place in the numbering.
    if (tab && index++ != page) continue;
    if (!Shows(node)) continue;
    const int count = node.GetAttributeCount();
    for (int i = 0; i < count; ++i) {
      if (!IsFirstStateImage(node.GetAttributeName(i))) continue;
      const ImageDescriptor descriptor = ParseImageDescriptor(node.GetAttributeValue(i), {}, context);
      if (descriptor.imageName.empty()) continue;
      ImageRequest request{descriptor.imageName, descriptor.resourceType, descriptor.mask};
      if (std::find(out.begin(), out.end(), request) != out.end()) continue;
      // The full list ends this level; outer levels may still skip duplicates, but every new image
      // returns here, so the cap is never passed.
      if (out.size() >= static_cast<std::size_t>(kMaxFirstViewImages)) return;
      out.push_back(std::move(request));
    }
    if (node.HasChildren()) Collect(node, context, depth + 1, out);
  }
}

}  // namespace

std::vector<ImageRequest> FirstViewImages(const CMarkupElement& root, const DescriptorContext& context) {
  std::vector<ImageRequest> requests;
  // The root's children are depth 1; an invalid root gives an empty list.
  if (root.IsValid()) Collect(root, context, 1, requests);
  return requests;
}

}  // namespace DuiLib
