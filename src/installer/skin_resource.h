// Where the installer's skin lives: the archive resource, and the install
// dialog's layout inside it. No platform headers.
#pragma once

namespace kw {

inline constexpr int kSkinArchiveId = 249;  // resource type "ZIP"
inline constexpr const wchar_t* kSkinLayoutFile = L"Layout/Layout.xml";

}  // namespace kw
