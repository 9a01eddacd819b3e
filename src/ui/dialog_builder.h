// Turns skin markup into a control tree attached to a paint manager: window
// resources (fonts, images, default lists, styles), Window attributes,
// includes, and one control per element through the factory.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

#include "ui/skin/markup.h"

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(std::wstring_view className) = 0;

 protected:
  ~IDialogBuilderCallback() = default;
};

class CDialogBuilder {
 public:
  CDialogBuilder() = default;

  // `skin` is markup text (starts with '<') or a skin file name; with a
  // resource type it is a decimal resource id of that type. Returns the first
  // top-level control, or null when the markup cannot be parsed or the skin
  // goes beyond the limits of ui/skin_limits.h.
  CControlUI* Create(std::wstring_view skin, std::wstring_view type = {}, IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
  CControlUI* Create(UINT resourceId, std::wstring_view type, IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
  // Builds from the markup already parsed.
  CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                     CControlUI* parent = nullptr);

  CMarkup& GetMarkup() { return markup_; }
  std::wstring GetLastErrorMessage() const { return markup_.GetLastErrorMessage(); }
  std::wstring GetLastErrorLocation() const { return markup_.GetLastErrorLocation(); }
  void SetInstance(HINSTANCE instance) { instance_ = instance; }

 private:
  // What the outermost build and the builds of its includes have used; past
  // the limits of ui/skin_limits.h the whole build fails.
  struct Budget {
    int includes = 0;
    int controls = 0;
    bool exceeded = false;
  };

  void ReadResources(const CMarkupElement& root, CPaintManagerUI* manager);
  // The children of `parentElement` stand at element depth `depth`.
  CControlUI* Parse(const CMarkupElement& parentElement, CControlUI* parent, CPaintManagerUI* manager, int depth);
  void Include(const CMarkupElement& node, CControlUI* parent, CPaintManagerUI* manager, int depth);
  CControlUI* CreateFor(std::wstring_view elementName);
  bool LoadResourceMarkup(UINT resourceId, std::wstring_view type);

  CMarkup markup_;
  IDialogBuilderCallback* callback_ = nullptr;
  std::wstring resourceType_;  // empty for file markup
  HINSTANCE instance_ = nullptr;
  Budget ownBudget_;
  Budget* budget_ = &ownBudget_;  // the outermost builder's
  int includeDepth_ = 0;
  int rootDepth_ = 0;  // where this document's root stands in the outermost one
};

}  // namespace DuiLib
