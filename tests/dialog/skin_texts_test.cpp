// The texts the engine shows come from the skin's string table: an English
// skin gives English texts in every place, a skin without strings today's.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <string>

#include "dialog/install_rules.h"
#include "script/error_report.h"
#include "ui/skin/markup.h"
#include "ui/base/rich_edit_math.h"
#include "ui/base/skin_texts.h"

namespace {

using namespace DuiLib;
using kw::dialog::NotEnoughSpaceText;
using kw::dialog::ProgressText;

// Every String name the engine reads, each with its own value; the menu texts are written with
// &amp;, so after parsing they hold a single ampersand, which is what the menu check below
// expects.
constexpr wchar_t kEnglishSkin[] =
    LR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="600,460">
  <Font id="0" name="Tahoma" size="12" default="true"/>
  <String name="TitleSuffix" value=" Setup"/>
  <String name="Progress" value="Installing... %d%"/>
  <String name="InvalidInstallPath" value="The install folder is not valid."/>
  <String name="InvalidInstallPathCaption" value="Error"/>
  <String name="InvalidBackupPath" value="The backup folder is not valid."/>
  <String name="InvalidBackupPathCaption" value="Backup error"/>
  <String name="NotEnoughSpace" value="Not enough free space: %0.2f MB are needed."/>
  <String name="NotEnoughSpaceCaption" value="Disk space"/>
  <String name="ConfirmClose" value="Quit NoteBox Setup?"/>
  <String name="ConfirmCloseCaption" value="Quit"/>
  <String name="SkinFailure" value="Cannot load skin file: "/>
  <String name="SkinFailureCaption" value="NoteBox Setup"/>
  <String name="ScriptErrorFeedback" value="Please send this report to Acme Tools."/>
  <String name="ScriptErrorCaption" value="NoteBox Setup: script error"/>
  <String name="DamagedPackage" value="This package is damaged."/>
  <String name="DamagedPackageCaption" value="Damaged"/>
  <String name="ShutdownBlocked" value="NoteBox is being installed."/>
  <String name="DeleteFailed" value="Cannot delete %s."/>
  <String name="DeleteFailedCaption" value="NoteBox Setup: delete"/>
  <String name="MenuUndo" value="&amp;Undo"/>
  <String name="MenuRedo" value="&amp;Redo"/>
  <String name="MenuCut" value="Cu&amp;t"/>
  <String name="MenuCopy" value="&amp;Copy"/>
  <String name="MenuPaste" value="&amp;Paste"/>
  <String name="MenuClear" value="&amp;Delete"/>
  <String name="MenuSelectAll" value="Select &amp;All"/>
  <Container/>
</Window>)";

// Resets the skin text table before and after each test, so a text set by one test never carries
// into the next and each test starts from the built-in texts.
class SkinTexts : public testing::Test {
 protected:
  void SetUp() override { ResetSkinTexts(); }
  void TearDown() override { ResetSkinTexts(); }
  // A parse failure ends only this helper, not the calling test, but it still marks the test
  // failed.
  void Read(const wchar_t* markupText) {
    CMarkup markup;
    ASSERT_TRUE(markup.ParseText(markupText));
    ReadSkinTexts(markup.GetRoot());
  }
};

// The size check comes first so the subtraction never wraps: text "ab" and end "abc" give false
// without calling compare.
bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Uses a fresh Lua state whose stack top holds one sample error message, and closes it before
// returning, so each call builds its report independently.
std::wstring ScriptErrorReport() {
  lua_State* state = luaL_newstate();
  lua_pushstring(state, "INSTSCRIPT.lua:7: attempt to call global 'Lua_CreateShortcutt' (a nil value)");
  std::wstring report = kw::BuildScriptErrorReport(state);
  lua_close(state);
  return report;
}

// Loads the English skin, then checks plain texts by id, then the texts that take a number, a path
// or a report.
TEST_F(SkinTexts, AnEnglishSkinGivesEnglishTextsInEveryPlace) {
  Read(kEnglishSkin);
  const struct {
    TextId id;
    const wchar_t* expected;
  } rows[] = {
      {TextId::kTitleSuffix, L" Setup"},
      {TextId::kInvalidInstallPath, L"The install folder is not valid."},
      {TextId::kInvalidInstallPathCaption, L"Error"},
      {TextId::kInvalidBackupPath, L"The backup folder is not valid."},
      {TextId::kInvalidBackupPathCaption, L"Backup error"},
      {TextId::kNotEnoughSpaceCaption, L"Disk space"},
      {TextId::kConfirmClose, L"Quit NoteBox Setup?"},
      {TextId::kConfirmCloseCaption, L"Quit"},
      {TextId::kSkinFailure, L"Cannot load skin file: "},
      {TextId::kSkinFailureCaption, L"NoteBox Setup"},
      {TextId::kScriptErrorCaption, L"NoteBox Setup: script error"},
      {TextId::kDamagedPackage, L"This package is damaged."},
      {TextId::kDamagedPackageCaption, L"Damaged"},
      {TextId::kShutdownBlocked, L"NoteBox is being installed."},
      {TextId::kDeleteFailedCaption, L"NoteBox Setup: delete"},
  };
  // Streaming the id as an integer names the failing row when a check fails.
  for (const auto& row : rows) EXPECT_EQ(SkinText(row.id), row.expected) << static_cast<int>(row.id);
  // The skin's "%d%" takes 75, giving "75%" with the single percent sign left as written.
  EXPECT_EQ(ProgressText(75), L"Installing... 75%");
  std::wstring menu;
  // Joins every item text with a bar; empty item texts appear as doubled bars, two of them here.
  for (const EditMenuItem& item : EditMenuItems(true, true, false, true)) menu += item.text + L"|";
  EXPECT_EQ(menu, L"&Undo|&Redo||Cu&t|&Copy|&Paste|&Delete||Select &All|");
  // 111142715 bytes divided by 1048576 is about 105.994, which the skin's %0.2f shows as 105.99.
  EXPECT_EQ(NotEnoughSpaceText(111142715), L"Not enough free space: 105.99 MB are needed.");
  // The path fills the skin text's %s placeholder.
  EXPECT_EQ(SkinTextFilled(TextId::kDeleteFailed, L"C:\\a.txt"), L"Cannot delete C:\\a.txt.");
  // The report must end with the message's last words, a newline and the skin's
  // ScriptErrorFeedback text; on failure the whole report is printed.
  EXPECT_TRUE(EndsWith(ScriptErrorReport(), L"(a nil value)\nPlease send this report to Acme Tools.")) << ScriptErrorReport();
}

// A skin with no String elements leaves every checked id on its built-in text, the numbered and
// path-filled texts included.
TEST_F(SkinTexts, ASkinWithoutStringsKeepsTodaysTexts) {
  Read(L"<Window><Container/></Window>");
  EXPECT_EQ(SkinText(TextId::kTitleSuffix), L"安装");
  // The built-in progress text also receives the number, here 100.
  EXPECT_EQ(ProgressText(100), L"安装中...  (100％)");
  // Same byte count as the English case, so the same 105.99 appears in the built-in wording.
  EXPECT_EQ(NotEnoughSpaceText(111142715), L"磁盘剩余可用空间不足,安装程序需要105.99MB的空间来完成安装！");
  EXPECT_EQ(SkinText(TextId::kConfirmClose), L"您确定要退出安装程序？");
  EXPECT_EQ(SkinText(TextId::kSkinFailureCaption), L"Duilib");
  EXPECT_EQ(SkinText(TextId::kScriptErrorCaption), L":-( 杯具，脚本执行时发生错误");
  EXPECT_EQ(SkinText(TextId::kDamagedPackage), L"安装包已损坏，请重新下载安装包后再安装！");
  EXPECT_EQ(SkinText(TextId::kDamagedPackageCaption), L"错误");
  EXPECT_EQ(SkinText(TextId::kShutdownBlocked), L"正在安装，请等待安装完成。");
  EXPECT_EQ(SkinTextFilled(TextId::kDeleteFailed, L"C:\\a.txt"),
            L"无法删除\"C:\\a.txt\"，可能是被占用，请关闭占用程序后点击重试或者点击忽略在卸载完成之后手动删除！");
  EXPECT_EQ(SkinText(TextId::kDeleteFailedCaption), L"提示");
  // With all four flags false, the first item's text is still the built-in one.
  EXPECT_EQ(EditMenuItems(false, false, false, false)[0].text, L"撤销(&U)");
  EXPECT_TRUE(EndsWith(ScriptErrorReport(), L"(a nil value)\n请向我们反馈以上错误信息，以便我们改善产品质量！"));
}

// A vendor's text is never a format: printf directives other than the one
// placeholder stay as they are, and a text without the placeholder shows no
// number.
TEST_F(SkinTexts, VendorTextsAreNeverFormats) {
  // Each row gives a skin value, the number passed in, and the exact text expected.
  const struct {
    const wchar_t* value;
    int progress;
    const wchar_t* expected;
  } rows[] = {
      {L"%s%n%x %d%%", 42, L"%s%n%x 42%%"},
      {L"Installing", 7, L"Installing"},
      {L"%d of 100, %d", 3, L"3 of 100, %d"},
      {L"", 9, L""},
  };
  for (const auto& row : rows) {
    // Each row overwrites the Progress text before it is used; SetSkinText must accept every value
    // here, the empty one included.
    ASSERT_TRUE(SetSkinText(L"Progress", row.value));
    // Only the first %d is replaced: "%d of 100, %d" with 3 gives "3 of 100, %d", and %s, %n, %x
    // and %% come out as written.
    EXPECT_EQ(ProgressText(row.progress), row.expected) << row.value;
  }
}

// A text of exactly kMaxSkinTextLength characters is accepted, and one character more is refused.
TEST_F(SkinTexts, UnknownNamesAndOverlongTextsChangeNothing) {
  const std::wstring longest(kMaxSkinTextLength, L'x');
  EXPECT_FALSE(SetSkinText(L"titlesuffix", L" Setup"));  // names compare exactly
  EXPECT_FALSE(SetSkinText(L"Frobnicate", L"x"));
  EXPECT_FALSE(SetSkinText(L"TitleSuffix", longest + L"x"));
  // None of the three refused calls changed the built-in title suffix.
  EXPECT_EQ(SkinText(TextId::kTitleSuffix), L"安装");
  EXPECT_TRUE(SetSkinText(L"TitleSuffix", longest));
  // The accepted text is stored whole, with none of its characters cut off.
  EXPECT_EQ(SkinText(TextId::kTitleSuffix), longest);
  // A later String of the same name replaces the earlier one, as fonts do.
  Read(LR"(<Window><String name="TitleSuffix" value="A"/><String name="TitleSuffix" value="B"/></Window>)");
  EXPECT_EQ(SkinText(TextId::kTitleSuffix), L"B");
}

}  // namespace
