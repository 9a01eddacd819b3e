// The texts the engine shows or writes, each with its default (the shipped
// product's) and the name a skin gives it in its string table:
//   <Window ...> <String name="TitleSuffix" value=" Setup"/> ... </Window>
// String elements sit among the window's resources (Font, Image, ...), in
// the layout or a file it includes. A skin that names none keeps every
// default.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace DuiLib {

class CMarkupElement;
class CResourceSettings;

enum class TextId {
  kTitleSuffix,
  kProgress,
  kInvalidInstallPath,
  kInvalidInstallPathCaption,
  kInvalidBackupPath,
  kInvalidBackupPathCaption,
  kNotEnoughSpace,
  kNotEnoughSpaceCaption,
  kConfirmClose,
  kConfirmCloseCaption,
  kSkinFailure,
  kSkinFailureCaption,
  kScriptErrorFeedback,
  kScriptErrorCaption,
  kDamagedPackage,
  kDamagedPackageCaption,
  kShutdownBlocked,
  kDeleteFailed,
  kDeleteFailedCaption,
  kMenuUndo,
  kMenuRedo,
  kMenuCut,
  kMenuCopy,
  kMenuPaste,
  kMenuClear,
  kMenuSelectAll,
};

struct SkinTextEntry {
  TextId id;
  const wchar_t* name;  // the String element's name
  const wchar_t* fallback;
  const wchar_t* placeholder;  // replaced by a number the engine fills in; null when none
};

inline constexpr SkinTextEntry kSkinTexts[] = {
    {TextId::kTitleSuffix, L"TitleSuffix", L"安装", nullptr},
    {TextId::kProgress, L"Progress", L"安装中...  (%d％)", L"%d"},
    {TextId::kInvalidInstallPath, L"InvalidInstallPath", L"安装路径非法，请重新修改！", nullptr},
    {TextId::kInvalidInstallPathCaption, L"InvalidInstallPathCaption", L"错误", nullptr},
    {TextId::kInvalidBackupPath, L"InvalidBackupPath", L"备份路径非法，请重新修改！", nullptr},
    {TextId::kInvalidBackupPathCaption, L"InvalidBackupPathCaption", L"错误", nullptr},
    {TextId::kNotEnoughSpace, L"NotEnoughSpace", L"磁盘剩余可用空间不足,安装程序需要%0.2fMB的空间来完成安装！",
     L"%0.2f"},
    {TextId::kNotEnoughSpaceCaption, L"NotEnoughSpaceCaption", L"提示", nullptr},
    {TextId::kConfirmClose, L"ConfirmClose", L"您确定要退出安装程序？", nullptr},
    {TextId::kConfirmCloseCaption, L"ConfirmCloseCaption", L"提醒", nullptr},
    {TextId::kSkinFailure, L"SkinFailure", L"加载资源文件失败：", nullptr},
    {TextId::kSkinFailureCaption, L"SkinFailureCaption", L"Duilib", nullptr},
    {TextId::kScriptErrorFeedback, L"ScriptErrorFeedback", L"请向我们反馈以上错误信息，以便我们改善产品质量！", nullptr},
    {TextId::kScriptErrorCaption, L"ScriptErrorCaption", L":-( 杯具，脚本执行时发生错误", nullptr},
    {TextId::kDamagedPackage, L"DamagedPackage", L"安装包已损坏，请重新下载安装包后再安装！", nullptr},
    {TextId::kDamagedPackageCaption, L"DamagedPackageCaption", L"错误", nullptr},
    // What the system shows beside the window while a log-off or restart
    // waits for the install.
    {TextId::kShutdownBlocked, L"ShutdownBlocked", L"正在安装，请等待安装完成。", nullptr},
    // What a script's Lua_DeleteFile asks when a file cannot be deleted
    // (Abort, Retry, Ignore); %s is the file.
    {TextId::kDeleteFailed, L"DeleteFailed",
     L"无法删除\"%s\"，可能是被占用，请关闭占用程序后点击重试或者点击忽略在卸载完成之后手动删除！", L"%s"},
    {TextId::kDeleteFailedCaption, L"DeleteFailedCaption", L"提示", nullptr},
    // The edit fields' context menu ("&" marks the access key).
    {TextId::kMenuUndo, L"MenuUndo", L"撤销(&U)", nullptr},
    {TextId::kMenuRedo, L"MenuRedo", L"重做(&R)", nullptr},
    {TextId::kMenuCut, L"MenuCut", L"剪切(&X)", nullptr},
    {TextId::kMenuCopy, L"MenuCopy", L"复制(&C)", nullptr},
    {TextId::kMenuPaste, L"MenuPaste", L"粘贴(&V)", nullptr},
    {TextId::kMenuClear, L"MenuClear", L"清空(&L)", nullptr},
    {TextId::kMenuSelectAll, L"MenuSelectAll", L"全选(&A)", nullptr},
};

// A skin's text longer than this is refused (the default stays).
inline constexpr std::size_t kMaxSkinTextLength = 512;

// The entry of a String element's name; null for a name the engine does not know.
const SkinTextEntry* FindSkinText(std::wstring_view name);

// The skin's text for `id`, or its default.
std::wstring SkinText(TextId id);

// Takes the text for the entry named `name`. False (nothing changes) for an
// unknown name or a value beyond kMaxSkinTextLength. Thread-safe.
bool SetSkinText(std::wstring_view name, std::wstring_view value);

// Takes the String elements among the children of `root`.
void ReadSkinTexts(const CMarkupElement& root);

// Takes the String elements of the layout file in `skin` and of the files it
// includes at its top (as the dialog builder reads them), ahead of the build.
void LoadSkinTexts(const CResourceSettings& skin, std::wstring_view layoutFile);

// Back to the defaults (tests).
void ResetSkinTexts();

// The text for `id` with the first occurrence of its placeholder replaced by
// `filled`; the text is never used as a format, so a vendor's "%" is shown
// as it is.
std::wstring SkinTextFilled(TextId id, std::wstring_view filled);

}  // namespace DuiLib
