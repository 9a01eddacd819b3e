// The string table read from skin markup; apart from the lookup so that a
// program with the script engine and no skin links no markup parser.
#include "ui/skin/markup.h"
#include "ui/base/skin_texts.h"

namespace DuiLib {

namespace {

// Includes nest at most this deep (a file including itself ends here).
constexpr int kMaxIncludeDepth = 8;

void LoadFrom(const CResourceSettings& skin, std::wstring_view file, int depth) {
  CMarkup markup;
  if (!markup.ParseFile(skin, file)) return;
  const CMarkupElement root = markup.GetRoot();
  ReadSkinTexts(root);
  if (depth >= kMaxIncludeDepth) return;
  for (CMarkupElement node = root.GetFirstChild(); node.IsValid(); node = node.GetNextSibling()) {
    const std::wstring_view source = node.GetAttributeValue(L"source");
    if (std::wstring_view(node.GetName()) == L"Include" && !source.empty()) LoadFrom(skin, source, depth + 1);
  }
}

}  // namespace

void ReadSkinTexts(const CMarkupElement& root) {
  for (CMarkupElement node = root.GetFirstChild(); node.IsValid(); node = node.GetNextSibling())
    if (std::wstring_view(node.GetName()) == L"String")
      SetSkinText(node.GetAttributeValue(L"name"), node.GetAttributeValue(L"value"));
}

void LoadSkinTexts(const CResourceSettings& skin, std::wstring_view layoutFile) { LoadFrom(skin, layoutFile, 0); }

}  // namespace DuiLib
