// The script file and folder functions on real files.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "core/handles.h"
#include "ui/base/skin_texts.h"
#include "script/lib_file.h"
#include "held_file.h"
#include "host_link.h"
#include "script_runner.h"
#include "temp_folder.h"
#include "trace_capture.h"

namespace {

using namespace kwtest;
using Lines = std::vector<std::wstring>;

// Each test gets a script engine with its own temporary folder; capture collects trace lines, and
// each Take returns the lines gathered since the previous Take, so a bare Take() discards earlier
// output.
class FileFunctions : public WithTempFolder<ScriptTest> {
 protected:
  TraceCapture capture;
};

TEST_F(FileFunctions, MissingSourcesFailToCopyMoveRenameButCountAsDeleted) {
  struct Case {
    const char* function;
    const wchar_t* result;
    const wchar_t* missingTrace;  // the function's name in the trace, or null for none
  };
  const Case cases[] = {
      {"Lua_CopyFile", L"false", L"Lua_CopyFile"},
      {"Lua_MoveFile", L"false", L"Lua_MoveFile"},
      {"Lua_RenameFile", L"false", L"Lua_RenameFile"},
      {"Lua_DeleteFile", L"true", nullptr},
      {"Lua_DeleteFileEx", L"true", nullptr},
      {"Lua_DelFileRecursive", L"true", nullptr},
      {"Lua_DelFileRecursiveEx", L"true", nullptr},
      {"Lua_DeleteFileAfterReboot", L"true", nullptr},
  };
  // Every case shares this missing source and a target that is never created, which the loop
  // checks after each function.
  const std::wstring missing = Path(L"missing.txt");
  engine.SetGlobalString("src", missing);
  engine.SetGlobalString("dst", Path(L"target.txt"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    // Drops lines from earlier cases, so the count covers only this call.
    capture.Take();
    EXPECT_EQ(FirstResult(std::string(c.function) + "(src, dst)"), c.result);
    const Lines traces = capture.Take();
    // Copy, move and rename must report the missing source exactly once, under their own function
    // name.
    const std::wstring notExists = L"tq Fun:" + std::wstring(c.missingTrace ? c.missingTrace : L"") +
                                   L", Description:" + missing + L" it's not exists!\r\n";
    EXPECT_EQ(std::count(traces.begin(), traces.end(), notExists), c.missingTrace ? 1 : 0);
    EXPECT_FALSE(FileExists(Path(L"target.txt")));
  }
}

TEST_F(FileFunctions, CreateDirectoryMakesNestedParentsAndAcceptsAnExistingFolderSilently) {
  const std::wstring nested = Path(L"a\\b\\c");
  SetEnvironmentVariableW(L"KW_TEST_ROOT", folder.c_str());
  // The doubled backslashes are Lua escapes: the script passes %KW_TEST_ROOT%\a\b\c, which the
  // function expands before making all three levels.
  EXPECT_EQ(FirstResult("Lua_CreateDirectory('%KW_TEST_ROOT%\\\\a\\\\b\\\\c')"), L"true");
  // A single trace line with the expanded path covers the whole chain a\b\c.
  EXPECT_EQ(capture.Take(), Lines{L"tq Create Directory " + nested + L"!\r\n"});
  // Masking in the device bit as well checks that the path is a real folder and nothing else.
  EXPECT_EQ(GetFileAttributesW(nested.c_str()) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

  // a\b already exists from the call before, so this call only returns true.
  EXPECT_EQ(FirstResult("Lua_CreateDirectory('%KW_TEST_ROOT%\\\\a\\\\b')"), L"true");
  EXPECT_EQ(capture.Take(), Lines{}) << "an existing folder is not traced";

  // A file where the folder should be is not the folder.
  ASSERT_TRUE(WriteBytes(Path(L"plain"), "x"));
  engine.SetGlobalString("p", Path(L"plain"));
  // A file at the path gives false and the same "not exists" line the copy of a missing source
  // gives.
  EXPECT_EQ(FirstResult("Lua_CreateDirectory(p)"), L"false");
  EXPECT_EQ(capture.Take(), Lines{L"tq Fun:Lua_CreateDirectory, Description:" + Path(L"plain") + L" it's not exists!\r\n"});

  // No argument reads as "": nothing is created.
  EXPECT_EQ(FirstResult("Lua_CreateDirectory()"), L"false");
}

TEST_F(FileFunctions, CopyMoveAndRenameCarryUtf8PathsAndExpandBoth) {
  SetEnvironmentVariableW(L"KW_TEST_ROOT", folder.c_str());
  // Names outside ASCII check that UTF-8 script strings reach the file system as the right wide
  // paths.
  ASSERT_TRUE(WriteBytes(Path(L"源文件.txt"), "payload"));
  ASSERT_TRUE(WriteBytes(Path(L"old.txt"), "old"));
  ASSERT_TRUE(CreateDirectoryW(Path(L"目标").c_str(), nullptr));
  // Both source and target go through the variable, so expansion must be applied to each.
  engine.SetGlobalString("src", L"%KW_TEST_ROOT%\\源文件.txt");

  engine.SetGlobalString("dst", L"%KW_TEST_ROOT%\\目标\\副本.txt");
  EXPECT_EQ(FirstResult("Lua_CopyFile(src, dst)"), L"true");
  EXPECT_EQ(ReadBytes(Path(L"目标\\副本.txt")), "payload");
  EXPECT_TRUE(FileExists(Path(L"源文件.txt")));

  engine.SetGlobalString("dst", L"%KW_TEST_ROOT%\\moved.txt");
  EXPECT_EQ(FirstResult("Lua_MoveFile(src, dst)"), L"true");
  EXPECT_EQ(ReadBytes(Path(L"moved.txt")), "payload");
  EXPECT_FALSE(FileExists(Path(L"源文件.txt")));

  // Renaming replaces an existing target.
  engine.SetGlobalString("src", L"%KW_TEST_ROOT%\\moved.txt");
  engine.SetGlobalString("dst", L"%KW_TEST_ROOT%\\old.txt");
  // Drops the copy and move traces so only the rename's line is compared.
  capture.Take();
  EXPECT_EQ(FirstResult("Lua_RenameFile(src, dst)"), L"true");
  EXPECT_EQ(ReadBytes(Path(L"old.txt")), "payload");
  EXPECT_FALSE(FileExists(Path(L"moved.txt")));
  // The rename's success line ends in " !" with no line end.
  EXPECT_EQ(capture.Take(), Lines{L"tq MoveFile " + Path(L"moved.txt") + L" to " + Path(L"old.txt") + L" !"});

  // A target in a folder that does not exist.
  engine.SetGlobalString("src", Path(L"old.txt"));
  engine.SetGlobalString("dst", Path(L"nowhere\\x.txt"));
  EXPECT_EQ(FirstResult("Lua_RenameFile(src, dst)"), L"false");
  // A target in a missing folder fails instead of the folder being made.
  EXPECT_EQ(capture.Take(), Lines{L"tq MoveFile " + Path(L"old.txt") + L" to " + Path(L"nowhere\\x.txt") + L" failed!"});
}

TEST_F(FileFunctions, CopyAndMoveTraceWhatTheyDid) {
  ASSERT_TRUE(WriteBytes(Path(L"a.txt"), "a"));
  engine.SetGlobalString("a", Path(L"a.txt"));
  engine.SetGlobalString("b", Path(L"b.txt"));
  engine.SetGlobalString("c", Path(L"c.txt"));
  // Drops setup lines; the two calls below must give exactly two lines, with the verbs Copy and
  // Move.
  capture.Take();
  EXPECT_EQ(FirstResult("Lua_CopyFile(a, b)"), L"true");
  EXPECT_EQ(FirstResult("Lua_MoveFile(b, c)"), L"true");
  EXPECT_EQ(capture.Take(), (Lines{L"tq Copy " + Path(L"a.txt") + L" to " + Path(L"b.txt") + L" !",
                             L"tq Move " + Path(L"b.txt") + L" to " + Path(L"c.txt") + L" !"}));
  EXPECT_EQ(ReadBytes(Path(L"c.txt")), "a");
}

// A target whose folder is a file cannot be written: false, the failure
// line and the shell's error code, and the source stays.
TEST_F(FileFunctions, CopyAndMoveFailuresTraceTheShellsCode) {
  ASSERT_TRUE(WriteBytes(Path(L"source.txt"), "source"));
  ASSERT_TRUE(WriteBytes(Path(L"plain"), "a file, not a folder"));
  engine.SetGlobalString("a", Path(L"source.txt"));
  // "plain" is a file, so a path below it cannot be created.
  engine.SetGlobalString("b", Path(L"plain\\target.txt"));
  for (const char* verb : {"Copy", "Move"}) {
    SCOPED_TRACE(verb);
    capture.Take();
    EXPECT_EQ(FirstResult(std::string("Lua_") + verb + "File(a, b)"), L"false");
    const Lines traces = capture.Take();
    // At least the failure line and the error code line are required before they are indexed.
    ASSERT_GE(traces.size(), 2u) << testing::PrintToString(traces);
    EXPECT_EQ(traces[0], L"tq " + kw::Utf8ToWide(verb) + L" " + Path(L"source.txt") + L" to " +
                             Path(L"plain\\target.txt") + L" failed!");
    // Only the "0x" prefix and the closing line end are checked; the code's value is left open.
    EXPECT_EQ(traces[1].rfind(L"tq SHFileOperation error code : 0x", 0), 0u) << testing::PrintToString(traces[1]);
    EXPECT_EQ(traces[1].substr(traces[1].size() - 2), L"\r\n");
    EXPECT_EQ(ReadBytes(Path(L"source.txt")), "source");
    EXPECT_EQ(ReadBytes(Path(L"plain")), "a file, not a folder");
  }
}

// A tree with nested folders, a read-only and a hidden file.
void MakeTree(const std::wstring& root) {
  // The root comes first because CreateDirectoryW makes one level at a time and each later folder
  // needs its parent.
  for (const wchar_t* sub : {L"", L"\\sub", L"\\sub\\deeper", L"\\empty"})
    ASSERT_TRUE(CreateDirectoryW((root + sub).c_str(), nullptr));
  for (const wchar_t* file : {L"\\top.txt", L"\\sub\\readonly.txt", L"\\sub\\deeper\\hidden.bin", L"\\sub\\文件.txt"})
    ASSERT_TRUE(WriteBytes(root + file, "x"));
  // A read-only and a hidden file show that the tree deletions handle both attributes.
  ASSERT_TRUE(SetFileAttributesW((root + L"\\sub\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW((root + L"\\sub\\deeper\\hidden.bin").c_str(), FILE_ATTRIBUTE_HIDDEN));
}

TEST_F(FileFunctions, DelFileRecursiveRemovesATreeAndReturnsNothing) {
  const std::wstring tree = Path(L"tree");
  MakeTree(tree);
  engine.SetGlobalString("p", tree);
  capture.Take();
  // The extra argument is ignored; "none" means the function returns no value at all.
  EXPECT_EQ(FirstResult("Lua_DelFileRecursive(p, 'ignored')"), L"none");
  EXPECT_FALSE(FileExists(tree));
  const Lines traces = capture.Take();
  // Guards the indexing of the first three lines.
  ASSERT_GE(traces.size(), 3u);
  EXPECT_EQ(traces[0], L"tq Lua_DelFileRecursive");
  EXPECT_EQ(traces[1], L"tq PathIsDirectoryW");
  // This DeleteDirectories line names the root; the 2 + 4 count below means one such line for each
  // of the four folders: tree, sub, sub\deeper and empty.
  EXPECT_EQ(traces[2], L"tq QRVScriptEngine::DeleteDirectories " + tree);
  // One line for each folder of the tree.
  EXPECT_EQ(traces.size(), 2u + 4u);

  // A single file, read through the expansion.
  ASSERT_TRUE(WriteBytes(Path(L"single.txt"), "x"));
  SetEnvironmentVariableW(L"KW_TEST_ROOT", folder.c_str());
  EXPECT_EQ(FirstResult("Lua_DelFileRecursive('%KW_TEST_ROOT%\\\\single.txt')"), L"none");
  EXPECT_FALSE(FileExists(Path(L"single.txt")));
  // A plain file takes the "Path is file!" branch and never reaches DeleteDirectories.
  EXPECT_EQ(capture.Take(), (Lines{L"tq Lua_DelFileRecursive", L"tq Path is file!"}));
}

TEST_F(FileFunctions, DelFileRecursiveRemovesTheCurrentDirectory) {
  wchar_t previous[MAX_PATH] = {};
  // Saved so the test's own current directory is restored afterwards.
  GetCurrentDirectoryW(MAX_PATH, previous);
  const std::wstring tree = Path(L"current");
  MakeTree(tree);
  // A folder that is some process's current directory cannot be removed, so this puts the deletion
  // in that position.
  ASSERT_TRUE(SetCurrentDirectoryW((tree + L"\\sub").c_str()));
  engine.SetGlobalString("p", tree);
  // The current directory is deep inside: the tree walk leaves it before
  // removing each folder on the way up.
  EXPECT_EQ(FirstResult("Lua_DelFileRecursive(p)"), L"none");
  // The outcome and the new current directory are read before the old directory is restored; the
  // call leaves the current directory at the tree's parent, the test folder.
  const bool gone = !FileExists(tree);
  wchar_t now[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, now);
  SetCurrentDirectoryW(previous);
  EXPECT_TRUE(gone);
  EXPECT_EQ(std::wstring(now), folder);
}

TEST_F(FileFunctions, DelFileRecursiveExReportsEachUndeletableFileOnce) {
  const std::wstring tree = Path(L"held");
  MakeTree(tree);
  const std::wstring heldTop = tree + L"\\top.txt", heldDeep = tree + L"\\sub\\deeper\\hidden.bin";
  // Held files cannot be deleted, so each must be reported with ERROR_SHARING_VIOLATION.
  HeldFile top(heldTop), deep(heldDeep);
  ASSERT_TRUE(top.Held() && deep.Held());
  engine.SetGlobalString("p", tree);
  // on_fail collects each report as "path|code" in the global table reports.
  RunScript("reports = {} function on_fail(path, code) reports[#reports + 1] = path .. '|' .. code return 5 end");
  EXPECT_EQ(FirstResult("Lua_DelFileRecursiveEx(p, on_fail)"), L"none");
  // In the order of the paths, whatever order the folder walk took.
  EXPECT_EQ(FirstResult("(function() table.sort(reports) return table.concat(reports, '\\n') end)()"),
            heldDeep + L"|" + std::to_wstring(ERROR_SHARING_VIOLATION) + L"\n" + heldTop + L"|" +
                std::to_wstring(ERROR_SHARING_VIOLATION));
  // Everything else went; the folders holding the two files stay.
  EXPECT_FALSE(FileExists(tree + L"\\sub\\readonly.txt"));
  // The empty folder is removed even though its sibling folders stay.
  EXPECT_FALSE(FileExists(tree + L"\\empty"));
  EXPECT_TRUE(FileExists(heldDeep));

  // A single file; the function is found as the last argument.
  RunScript("reports = {}");
  engine.SetGlobalString("p", heldTop);
  // The 'x' in between is skipped because the callback is found as the last argument.
  EXPECT_EQ(FirstResult("Lua_DelFileRecursiveEx(p, 'x', on_fail)"), L"none");
  EXPECT_EQ(FirstResult("table.concat(reports, '\\n')"), heldTop + L"|" + std::to_wstring(ERROR_SHARING_VIOLATION));
  // Without a function nothing is reported and nothing fails.
  EXPECT_EQ(FirstResult("Lua_DelFileRecursiveEx(p)"), L"none");
  // Still the one report from the call before, so the call without a callback added none.
  EXPECT_EQ(FirstResult("#reports"), L"1");

  top.Release();
  deep.Release();
  engine.SetGlobalString("p", tree);
  // With both files released the whole tree goes and no report is added.
  EXPECT_EQ(FirstResult("Lua_DelFileRecursiveEx(p, on_fail)"), L"none");
  EXPECT_FALSE(FileExists(tree));
  EXPECT_EQ(FirstResult("#reports"), L"1");

  // The function's registry reference goes when the call returns: calls
  // reuse one slot instead of growing the registry.
  const int registrySize = static_cast<int>(lua_rawlen(engine.State(), LUA_REGISTRYINDEX));
  // Three more calls must leave the registry's length where it was.
  for (int i = 0; i < 3; ++i) FirstResult("Lua_DelFileRecursiveEx(p, on_fail)");
  EXPECT_EQ(static_cast<int>(lua_rawlen(engine.State(), LUA_REGISTRYINDEX)), registrySize);
}

TEST_F(FileFunctions, TreeDeletionLeavesWhatAFolderLinkPointsTo) {
  const std::wstring outside = Path(L"outside"), tree = Path(L"linked");
  ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(outside + L"\\keep.txt", "keep"));
  ASSERT_TRUE(CreateDirectoryW(tree.c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(tree + L"\\own.txt", "own"));
  // Makes a folder link inside the tree that points at outside, whose file must survive the
  // deletion.
  HostLink link(tree + L"\\link", outside);
  if (!link.UnderWine()) GTEST_SKIP() << "the link is made through Wine";
  ASSERT_TRUE(link.Made());
  ASSERT_TRUE(GetFileAttributesW((tree + L"\\link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);

  engine.SetGlobalString("p", tree);
  EXPECT_EQ(FirstResult("Lua_DelFileRecursive(p)"), L"none");
  // The tree's deletion did not go through the link into outside.
  EXPECT_EQ(ReadBytes(outside + L"\\keep.txt"), "keep");
  EXPECT_FALSE(FileExists(tree + L"\\own.txt"));
  // Whether the link itself is gone is not asked: Windows removes it, Wine
  // cannot.
}

TEST_F(FileFunctions, DeleteDirectoriesNeverWipesADriveRoot) {
  // The first three units of the test folder are its drive letter, the colon and the backslash.
  const std::wstring drive = folder.substr(0, 3);  // "C:\"
  const std::wstring marker = Path(L"marker.txt");
  ASSERT_TRUE(WriteBytes(marker, "x"));
  capture.Take();
  // Called directly: the trace names the spelling as given, then refuses it.
  kw::QRVScriptEngine::DeleteDirectories(drive);
  EXPECT_TRUE(FileExists(marker));
  EXPECT_EQ(capture.Take(), (Lines{L"tq QRVScriptEngine::DeleteDirectories " + drive,
                             L"tq QRVScriptEngine::DeleteDirectories refuses the root " + drive + L"\r\n"}));
}

// "X:" names the current folder on drive X, and a script's "%SystemDrive%"
// expands to just that: the drive itself is what is meant and refused, in
// every spelling. A drive mapped to a folder of the test stands in for C:,
// with the current directory below its root.
TEST_F(FileFunctions, DeleteDirectoriesRefusesADriveInEverySpelling) {
  const std::wstring root = Path(L"drive");
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"\\current").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(root + L"\\marker.txt", "x"));
  ASSERT_TRUE(WriteBytes(root + L"\\current\\inner.txt", "x"));
  // Maps a drive letter onto root, so refusing the drive is checked without touching a real drive.
  HostDrive drive(root);
  if (!drive.UnderWine()) GTEST_SKIP() << "the drive is mapped through Wine";
  ASSERT_TRUE(drive.Made());
  // The destructor puts the current directory back however the test leaves, an early ASSERT
  // included.
  struct CurrentDirectoryBack {
    wchar_t previous[MAX_PATH] = {};
    CurrentDirectoryBack() { GetCurrentDirectoryW(MAX_PATH, previous); }
    ~CurrentDirectoryBack() { SetCurrentDirectoryW(previous); }
  } back;
  // Root() ends in a backslash, so this is X:\current, the folder that the bare "X:" names.
  ASSERT_TRUE(SetCurrentDirectoryW((drive.Root() + L"current").c_str()));
  SetEnvironmentVariableW(L"KW_TEST_DRIVE", drive.Letter().c_str());
  // "X:", "X:\", "X:/" and "X:" followed by two backslashes must each be refused, and the refusal
  // always names the same Root() form.
  for (const std::wstring& spelling : {drive.Letter(), drive.Root(), drive.Letter() + L"/", drive.Letter() + L"\\\\"}) {
    SCOPED_TRACE(testing::PrintToString(spelling));
    capture.Take();
    kw::QRVScriptEngine::DeleteDirectories(spelling);
    EXPECT_TRUE(FileExists(root + L"\\marker.txt"));
    EXPECT_TRUE(FileExists(root + L"\\current\\inner.txt"));
    EXPECT_EQ(capture.Take(), (Lines{L"tq QRVScriptEngine::DeleteDirectories " + spelling,
                               L"tq QRVScriptEngine::DeleteDirectories refuses the root " + drive.Root() + L"\r\n"}));
  }
  // In the script the variable expands to "X:" alone, which is refused as the drive.
  EXPECT_EQ(FirstResult("Lua_DelFileRecursive('%KW_TEST_DRIVE%')"), L"none");
  EXPECT_TRUE(FileExists(root + L"\\marker.txt"));
  EXPECT_TRUE(FileExists(root + L"\\current\\inner.txt"));
  // A real folder of the drive is still deleted.
  EXPECT_EQ(FirstResult("Lua_DelFileRecursive('%KW_TEST_DRIVE%\\\\current')"), L"none");
  EXPECT_FALSE(FileExists(root + L"\\current"));
  EXPECT_TRUE(FileExists(root + L"\\marker.txt"));
}

// A link given as the tree itself is removed, not followed: what it points
// to stays.
TEST_F(FileFunctions, TreeDeletionOfAFolderLinkItselfLeavesItsTarget) {
  const std::wstring outside = Path(L"outside");
  ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((outside + L"\\sub").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(outside + L"\\keep.txt", "keep"));
  ASSERT_TRUE(WriteBytes(outside + L"\\sub\\deep.txt", "keep"));
  HostLink link(Path(L"link"), outside);
  if (!link.UnderWine()) GTEST_SKIP() << "the link is made through Wine";
  ASSERT_TRUE(link.Made());
  for (const char* call : {"Lua_DelFileRecursive(p)", "Lua_DelFileRecursiveEx(p, function() end)"}) {
    SCOPED_TRACE(call);
    engine.SetGlobalString("p", Path(L"link"));
    EXPECT_EQ(FirstResult(call), L"none");
    EXPECT_EQ(ReadBytes(outside + L"\\keep.txt"), "keep");
    EXPECT_EQ(ReadBytes(outside + L"\\sub\\deep.txt"), "keep");
  }
}

// Answers the delete prompt from a script of answers, recording each question.
struct PromptScript {
  // One scripted answer per expected question, in order.
  std::vector<int> answers;
  // texts, captions and types record every question as it was asked.
  std::vector<std::wstring> texts, captions;
  std::vector<unsigned int> types;
  // Released just before the last scripted answer is returned, so a final retry finds the file
  // free.
  HeldFile* releaseBeforeAnswer = nullptr;  // on the last answer
};
PromptScript* g_prompt = nullptr;

// Stands in for the delete prompt, driven by g_prompt, which each test sets before the call and
// clears afterwards.
int AnswerPrompt(const wchar_t* text, const wchar_t* caption, unsigned int type) {
  PromptScript& p = *g_prompt;
  p.texts.push_back(text);
  p.captions.push_back(caption);
  p.types.push_back(type);
  const std::size_t i = p.texts.size() - 1;
  // i + 1 == answers.size() marks the last scripted question: with two answers the release happens
  // on the second question, before its IDRETRY goes back.
  if (i + 1 == p.answers.size() && p.releaseBeforeAnswer) p.releaseBeforeAnswer->Release();
  // Once the script runs out every further question gets IDCANCEL.
  return i < p.answers.size() ? p.answers[i] : IDCANCEL;
}

TEST_F(FileFunctions, DeleteFileAsksAndFollowsTheAnswer) {
  struct Case {
    const char* name;
    std::vector<int> answers;
    bool releaseOnLast;
    const wchar_t* result;
    bool failureTraced;
    bool fileLeft;
  };
  // "retry while held, then ignore" asks three times: both retries fail because the file is still
  // held, IGNORE then returns true and leaves the file.
  const Case cases[] = {
      {"ignore", {IDIGNORE}, false, L"true", true, true},
      {"other answer", {IDCANCEL}, false, L"false", true, true},
      {"box failed", {0}, false, L"false", true, true},
      {"retry while held, then ignore", {IDRETRY, IDRETRY, IDIGNORE}, false, L"true", true, true},
      {"retry after release", {IDRETRY, IDRETRY}, true, L"true", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = Path(L"busy.txt");
    ASSERT_TRUE(WriteBytes(path, "x"));
    HeldFile held(path);
    ASSERT_TRUE(held.Held());
    // Aggregate order: answers, texts, captions, types, then the file to release on the last
    // answer.
    PromptScript prompt{c.answers, {}, {}, {}, c.releaseOnLast ? &held : nullptr};
    g_prompt = &prompt;
    // SetDeletePrompt returns the hook it replaces, and that hook is put back right after the
    // call, before any ASSERT can leave the test early.
    const kw::DeletePrompt previous = kw::SetDeletePrompt(&AnswerPrompt);
    engine.SetGlobalString("p", path);
    capture.Take();
    const std::wstring result = FirstResult("Lua_DeleteFile(p)");
    kw::SetDeletePrompt(previous);
    g_prompt = nullptr;

    EXPECT_EQ(result, c.result);
    // One question per scripted answer: the function keeps asking only while the answer is a retry
    // and the file still resists.
    ASSERT_EQ(prompt.texts.size(), c.answers.size());
    for (std::size_t i = 0; i < prompt.texts.size(); ++i) {
      EXPECT_EQ(prompt.texts[i], L"无法删除\"" + path +
                                     L"\"，可能是被占用，请关闭占用程序后点击重试或者点击忽略在卸载完成之后手动删除！");
      EXPECT_EQ(prompt.captions[i], L"提示");
      EXPECT_EQ(prompt.types[i], static_cast<unsigned>(MB_ABORTRETRYIGNORE | MB_ICONQUESTION));
    }
    const Lines failure{L"tq Delete " + path + L" failed!\r\n", L"tq SHFileOperation error code : 0x20\r\n"};
    // Even after several retries the failure is traced once, as these two lines.
    EXPECT_EQ(capture.Take(), c.failureTraced ? failure : Lines{});
    EXPECT_EQ(FileExists(path), c.fileLeft);
    held.Release();
    DeleteFileW(path.c_str());
  }
}

// A vendor's skin words the question; the file takes the place of its %s.
TEST_F(FileFunctions, DeleteFileAsksInTheSkinsWords) {
  // Only the %s is replaced by the path; the "%)" after 100 stays as written.
  ASSERT_TRUE(DuiLib::SetSkinText(L"DeleteFailed", L"Cannot delete %s (100%): close what uses it."));
  ASSERT_TRUE(DuiLib::SetSkinText(L"DeleteFailedCaption", L"NoteBox Setup"));
  const std::wstring path = Path(L"busy.txt");
  ASSERT_TRUE(WriteBytes(path, "x"));
  {
    HeldFile held(path);
    ASSERT_TRUE(held.Held());
    // A single IGNORE answer gives true while the file is still held.
    PromptScript prompt{{IDIGNORE}};
    g_prompt = &prompt;
    const kw::DeletePrompt previous = kw::SetDeletePrompt(&AnswerPrompt);
    engine.SetGlobalString("p", path);
    EXPECT_EQ(FirstResult("Lua_DeleteFile(p)"), L"true");
    kw::SetDeletePrompt(previous);
    g_prompt = nullptr;
    EXPECT_EQ(prompt.texts, std::vector<std::wstring>{L"Cannot delete " + path + L" (100%): close what uses it."});
    EXPECT_EQ(prompt.captions, std::vector<std::wstring>{L"NoteBox Setup"});
  }
  // Restores the built-in texts so later tests get the default question.
  DuiLib::ResetSkinTexts();
  DeleteFileW(path.c_str());
}

// The prompt is installed so that an empty record at the end shows it was never asked.
TEST_F(FileFunctions, DeleteFileExNeverAsksAndDeletesTrees) {
  PromptScript prompt;
  g_prompt = &prompt;
  const kw::DeletePrompt previous = kw::SetDeletePrompt(&AnswerPrompt);
  const std::wstring path = Path(L"busy.txt");
  ASSERT_TRUE(WriteBytes(path, "x"));
  {
    HeldFile held(path);
    engine.SetGlobalString("p", path);
    capture.Take();
    // A held file gives false, with no trace and no question.
    EXPECT_EQ(FirstResult("Lua_DeleteFileEx(p)"), L"false");
    EXPECT_EQ(capture.Take(), Lines{});
  }
  // The holder's scope has ended, so the same file now deletes.
  EXPECT_EQ(FirstResult("Lua_DeleteFileEx(p)"), L"true");
  EXPECT_FALSE(FileExists(path));
  MakeTree(Path(L"tree"));
  engine.SetGlobalString("p", Path(L"tree"));
  EXPECT_EQ(FirstResult("Lua_DeleteFileEx(p)"), L"true");
  // The tree is already gone, and a missing path counts as deleted.
  EXPECT_EQ(FirstResult("Lua_DeleteFile(p)"), L"true");
  EXPECT_FALSE(FileExists(Path(L"tree")));
  kw::SetDeletePrompt(previous);
  g_prompt = nullptr;
  EXPECT_TRUE(prompt.texts.empty());
}

// The pending renames the system carries out at the next start.
std::vector<std::wstring> PendingRenames() {
  kw::UniqueKey key;
  std::vector<std::wstring> entries;
  // A nonzero error from opening the key yields the empty list.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                    key.Receive()))
    return entries;
  DWORD size = 0;
  if (RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    // The size is in bytes, so half of it is in wide units; the extra unit is a terminator even if
    // the stored data lacks one.
    std::wstring data(size / 2 + 1, L'\0');
    RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                     &size);
    // Splits the multi-string at each null into separate entries.
    for (std::size_t start = 0; start < size / 2;) {
      const std::size_t end = data.find(L'\0', start);
      entries.push_back(data.substr(start, end - start));
      start = end + 1;
    }
  }
  return entries;
}

void SetPendingRenames(const std::vector<std::wstring>& entries) {
  kw::UniqueKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_SET_VALUE,
                    key.Receive()))
    return;
  // An empty list removes the value rather than storing an empty multi-string.
  if (entries.empty()) {
    RegDeleteValueW(key.Get(), L"PendingFileRenameOperations");
  } else {
    std::wstring data;
    // Each entry ends in a null and one more null closes the list; the size passed is in bytes,
    // two per unit.
    for (const std::wstring& entry : entries) data += entry + L'\0';
    data += L'\0';
    RegSetValueExW(key.Get(), L"PendingFileRenameOperations", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size() * 2));
  }
}

TEST_F(FileFunctions, DeleteFileAfterRebootSchedulesTheDeletion) {
  const std::wstring path = Path(L"later.txt");
  ASSERT_TRUE(WriteBytes(path, "x"));
  engine.SetGlobalString("p", path);
  capture.Take();
  EXPECT_EQ(FirstResult("Lua_DeleteFileAfterReboot(p)"), L"true");
  EXPECT_EQ(capture.Take(), Lines{L"tq Lua_DeleteFileAfterReboot"});
  EXPECT_TRUE(FileExists(path)) << "only at the next start";

  // Entries are pairs: the source, then an empty target for "delete". Other
  // programs of the test run add theirs too; ours is taken out again.
  std::vector<std::wstring> entries = PendingRenames();
  bool found = false;
  for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
    if (entries[i] == L"\\??\\" + path && entries[i + 1].empty()) {
      found = true;
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i), entries.begin() + static_cast<std::ptrdiff_t>(i + 2));
      break;
    }
  }
  EXPECT_TRUE(found);
  // Writes the list back without this test's pair, so other entries are kept.
  SetPendingRenames(entries);
}

TEST_F(FileFunctions, PathFileExistsTakesThePathAsItIs) {
  SetEnvironmentVariableW(L"KW_TEST_ROOT", folder.c_str());
  engine.SetGlobalString("p", folder);
  EXPECT_EQ(FirstResult("Lua_PathFileExists(p)"), L"true");
  // No expansion happens, so the literal text with percent signs names nothing.
  EXPECT_EQ(FirstResult("Lua_PathFileExists('%KW_TEST_ROOT%')"), L"false");
  EXPECT_EQ(FirstResult("Lua_PathFileExists('%TMP%')"), L"false");
  // A boolean is not a path and gives false.
  EXPECT_EQ(FirstResult("Lua_PathFileExists(true)"), L"false");
}

TEST_F(FileFunctions, PathYetAnotherMakeUniqueNameGivesAFreeNameBesideTheTaken) {
  const std::wstring taken = Path(L"name.txt");
  ASSERT_TRUE(WriteBytes(taken, "x"));
  engine.SetGlobalString("p", taken);
  // The name is free and beside the taken one, but the file is not created.
  const std::wstring unique = FirstResult("Lua_PathYetAnotherMakeUniqueName(p)");
  EXPECT_NE(unique, taken);
  EXPECT_EQ(unique.substr(0, folder.size() + 1), folder + L"\\");
  EXPECT_FALSE(FileExists(unique));
  // With no argument the call fails and returns "".
  EXPECT_EQ(FirstResult("Lua_PathYetAnotherMakeUniqueName()"), L"") << "failure gives the empty string";
}

TEST_F(FileFunctions, GetTempPathIsTheLocalApplicationDataFolder) {
  wchar_t expected[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, expected), S_OK);
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  EXPECT_EQ(FirstResult("Lua_GetTempPath()"), expected);
  // Not derived from the temp folder: moving that changes nothing.
  wchar_t tmp[MAX_PATH] = {}, tempVariable[MAX_PATH] = {};
  GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
  GetEnvironmentVariableW(L"TEMP", tempVariable, MAX_PATH);
  SetEnvironmentVariableW(L"TMP", folder.c_str());
  SetEnvironmentVariableW(L"TEMP", folder.c_str());
  // GetTempPathW gives the folder plus a trailing backslash, hence size + 1, which shows the moved
  // variables took effect.
  ASSERT_EQ(GetTempPathW(MAX_PATH, temp), folder.size() + 1);
  EXPECT_EQ(FirstResult("Lua_GetTempPath()"), expected);
  SetEnvironmentVariableW(L"TMP", tmp);
  SetEnvironmentVariableW(L"TEMP", tempVariable);
}

TEST_F(FileFunctions, GetTempFileNameCreatesTheFile) {
  SetEnvironmentVariableW(L"KW_TEST_ROOT", folder.c_str());
  const std::wstring name = FirstResult("Lua_GetTempFileName('%KW_TEST_ROOT%', 'kwt')");
  // The name starts with the folder, a backslash and the prefix, and the file exists, empty.
  ASSERT_EQ(name.substr(0, folder.size() + 4), folder + L"\\kwt");
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(ReadBytes(name), "");
  // A number is a prefix like any other text.
  EXPECT_EQ(FirstResult("Lua_GetTempFileName('%KW_TEST_ROOT%', 42)").substr(0, folder.size() + 3), folder + L"\\42");
  engine.SetGlobalString("p", Path(L"no such folder"));
  // A missing folder gives nil, printed as "nil".
  EXPECT_EQ(FirstResult("Lua_GetTempFileName(p, 'kwt')"), L"nil");
}

// The name is the folder, "\", up to three prefix units, four hex digits and
// ".tmp": a folder too long for that within 260 units is refused before the
// system call (Wine's copies the folder unchecked).
TEST_F(FileFunctions, GetTempFileNameRefusesAFolderTooLongForTheName) {
  struct Case {
    std::size_t folderUnits;
    const char* prefix;
    bool created;
  };
  // Worked lengths: 247 + 1 + 3 + 4 + 4 = 259 units fits; 248 with "kwt" makes 260 and is refused;
  // 248 with "k" makes 258 and fits; 250 with "k" makes 260 and is refused.
  const Case cases[] = {{247, "kwt", true}, {248, "kwt", false}, {248, "k", true}, {250, "k", false},
                        {255, "kwt", false}};
  // Each case gets a new letter so its folder does not collide with an earlier one.
  wchar_t letter = L'a';
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.folderUnits << " units, prefix " << c.prefix);
    const std::size_t base = folder.size() + 1;
    ASSERT_LT(base, c.folderUnits);
    // base counts the test folder and its backslash; the padding brings the full folder to
    // folderUnits.
    const std::wstring longFolder = folder + L"\\" + std::wstring(c.folderUnits - base, letter++);
    ASSERT_TRUE(CreateDirectoryW(longFolder.c_str(), nullptr));
    engine.SetGlobalString("p", longFolder);
    capture.Take();
    const std::wstring name = FirstResult(std::string("Lua_GetTempFileName(p, '") + c.prefix + "')");
    if (c.created) {
      EXPECT_EQ(name.substr(0, longFolder.size() + 1), longFolder + L"\\");
      EXPECT_LT(name.size(), static_cast<std::size_t>(MAX_PATH));
      EXPECT_TRUE(FileExists(name));
      DeleteFileW(name.c_str());
    } else {
      EXPECT_EQ(name, L"nil");
      EXPECT_EQ(capture.Take(), Lines{L"tq Fun:Lua_GetTempFileName, Description:" + longFolder +
                                L" is too long for a temporary file name!\r\n"});
      // Removal succeeding shows that the refused call left the folder empty.
      EXPECT_TRUE(RemoveDirectoryW(longFolder.c_str())) << "nothing was created in it";
    }
    RemoveDirectoryW(longFolder.c_str());
  }
}

// The test program carries resource 101 of type "KWDATA" and "PAYLOAD" of type
// "_7Z", whose first two bytes are stored exchanged.
const std::string kNumbered = "numbered resource\n";
// The first six bytes the extracted payload must start with once the exchange is undone.
const std::string kStandardSignature = "7z\xBC\xAF\x27\x1C";

TEST_F(FileFunctions, ExtractResourceFindsNumbersAndNamesAndUndoesThePayloadSwap) {
  SetEnvironmentVariableW(L"KW_TEST_ROOT", folder.c_str());
  EXPECT_EQ(FirstResult("Lua_ExtractResource('KWDATA', 101, '%KW_TEST_ROOT%\\\\numbered.bin')"), L"true");
  EXPECT_EQ(ReadBytes(Path(L"numbered.bin")), kNumbered);

  // Every extraction of the payload starts from the stored bytes.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // If the exchange were done on the bytes the lookup returns, the second round would come out
    // still exchanged.
    EXPECT_EQ(FirstResult("Lua_ExtractResource('_7Z', 'payload', '%KW_TEST_ROOT%\\\\payload.7z')"), L"true");
    EXPECT_EQ(ReadBytes(Path(L"payload.7z")).substr(0, 6), kStandardSignature);
  }
  // The exchange belongs to the type spelled exactly "_7Z"; the lookup itself
  // ignores case, so the stored bytes come out.
  EXPECT_EQ(FirstResult("Lua_ExtractResource('_7z', 'PAYLOAD', '%KW_TEST_ROOT%\\\\stored.7z')"), L"true");
  const std::string stored = ReadBytes(Path(L"stored.7z"));
  const std::string swapped = ReadBytes(Path(L"payload.7z"));
  // Stored order: the first two bytes exchanged, "z7".
  EXPECT_EQ(stored.substr(0, 6), "z7\xBC\xAF\x27\x1C");
  // Past the first two bytes both extractions are identical.
  EXPECT_EQ(stored.substr(2), swapped.substr(2));
}

TEST_F(FileFunctions, ExtractResourceFailuresLeaveTraces) {
  // Every failed lookup, whatever its cause, leaves this same line.
  const std::wstring loadFailed = L"tq Fun:Lua_ExtractResource ,LoadResource failed!\r\n";
  struct Case {
    const char* call;
    std::wstring trace;
  };
  const Case cases[] = {
      {"Lua_ExtractResource('KWDATA', '101', p)", loadFailed},  // a numeric string is a name
      {"Lua_ExtractResource('KWDATA', 101 + 65536, p)", loadFailed},  // not the identifier 101
      {"Lua_ExtractResource('KWDATA', 0, p)", loadFailed},
      {"Lua_ExtractResource('KWDATA', -1, p)", loadFailed},
      {"Lua_ExtractResource('NOTYPE', 101, p)", loadFailed},
      {"Lua_ExtractResource('KWDATA', 101, q)",
       L"tq Fun:Lua_ExtractResource ,CreateFileW " + Path(L"missing\\x.bin") + L" failed!\r\n"},
  };
  engine.SetGlobalString("p", Path(L"out.bin"));
  engine.SetGlobalString("q", Path(L"missing\\x.bin"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    capture.Take();
    EXPECT_EQ(FirstResult(c.call), L"false");
    EXPECT_EQ(capture.Take(), Lines{c.trace});
    // No output file is created when the lookup fails.
    EXPECT_FALSE(FileExists(Path(L"out.bin")));
  }
}

}  // namespace
