// What the install dialog needs of its skin: the layout file and the
// controls it looks up by name, each with the elements that make a control
// of the class it expects (derived classes count) and the view it is looked
// up in. The dialog takes its names from here and the packer checks a
// vendor's skin against the same table. No platform headers.
#pragma once
#include <string_view>

#include "installer/skin_resource.h"

namespace kw::dialog {

inline constexpr const wchar_t* kSkinLayoutFile = kw::kSkinLayoutFile;

struct SkinControl {
  const wchar_t* name;
  const wchar_t* elements;  // blank-separated element names of the expected class and its subclasses
  const wchar_t* view;      // the view it is looked up in; null: the whole window
  const wchar_t* role;      // why the dialog needs it; null when the skin may leave it out
};

inline constexpr SkinControl kTabMain{L"TabMain", L"TabLayout", nullptr, L"holds the three views"};
inline constexpr SkinControl kInitView{L"VertInitView", L"VerticalLayout", nullptr, L"the initial view"};
inline constexpr SkinControl kInstallView{L"VertInstallView", L"VerticalLayout", nullptr, L"the install view"};
inline constexpr SkinControl kCompleteView{L"VertCompleteView", L"VerticalLayout", nullptr, L"the completion view"};
inline constexpr SkinControl kCaptionButtons{L"HorizCaptionBtn", L"HorizontalLayout", nullptr,
                                             L"the caption buttons, hidden while installing"};
inline constexpr SkinControl kInstallButton{L"BtnInstall", L"Button Option CheckBox", L"VertInitView",
                                            L"starts the installation"};
inline constexpr SkinControl kPathField{L"EditInstallPath", L"RichEdit", L"VertInitView", L"the install folder"};
inline constexpr SkinControl kDesktopLaunch{L"CheckDesktopLaunch", L"Option CheckBox", L"VertInitView", nullptr};
inline constexpr SkinControl kAutoStartup{L"CheckAutoStartup", L"Option CheckBox", L"VertInitView", nullptr};
inline constexpr SkinControl kLicence{L"CheckLicence", L"Option CheckBox", L"VertInitView", nullptr};
inline constexpr SkinControl kSearchServer{L"InstallSearchServer", L"Option CheckBox", L"VertInitView", nullptr};
inline constexpr SkinControl kProgress{L"ProgressInstall", L"Progress", L"VertInstallView",
                                       L"the progress bar, without which the installation never starts"};
inline constexpr SkinControl kProgressText{L"LabelInstallValue", L"Label Button Option CheckBox Progress",
                                           L"VertInstallView", nullptr};
inline constexpr SkinControl kNumberBoxes{L"HorizNumber", L"HorizontalLayout", L"VertCompleteView", nullptr};
inline constexpr SkinControl kStartButton{L"BtnStart", L"Button Option CheckBox", L"VertCompleteView",
                                          L"starts the product, without which the installation never ends visibly"};

inline constexpr const SkinControl* kSkinControls[] = {
    &kTabMain,       &kInitView,     &kInstallView, &kCompleteView, &kCaptionButtons,
    &kInstallButton, &kPathField,    &kDesktopLaunch, &kAutoStartup, &kLicence,
    &kSearchServer,  &kProgress,     &kProgressText, &kNumberBoxes, &kStartButton,
};

// Whether an element of that name makes a control the dialog takes for `control`.
constexpr bool ElementFits(const SkinControl& control, std::wstring_view element) {
  std::wstring_view list = control.elements;
  while (!list.empty()) {
    const std::size_t blank = list.find(L' ');
    if (list.substr(0, blank) == element) return true;
    list = blank == std::wstring_view::npos ? std::wstring_view() : list.substr(blank + 1);
  }
  return false;
}

}  // namespace kw::dialog
