// Deleting files and folder trees, now or at the next reboot.
#include <windows.h>
#include <shellapi.h>

#include <atomic>

extern "C" {
#include <lua.h>
}

#include "core/exit_codes.h"
#include "core/trace.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/function_ref.h"
#include "script/lib_file.h"
#include "script/native_args.h"
#include "script/system_actions.h"
#include "script/file_ops.h"
#include "ui/base/skin_texts.h"

namespace kw {

namespace {

// kDeleteAsking leaves out FOF_NOERRORUI, so the shell may still show its error UI
// (Lua_DeleteFile); kDeleteQuiet adds it and the folder-creation flag, so Lua_DeleteFileEx never
// shows anything.
constexpr FILEOP_FLAGS kDeleteAsking = FOF_SILENT | FOF_NOCONFIRMATION;
constexpr FILEOP_FLAGS kDeleteQuiet = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

// The default prompt: the script message box, whose answer decides Lua_DeleteFile's next step.
int RealDeletePrompt(const wchar_t* text, const wchar_t* caption, unsigned int type) {
  return ShowScriptBox(text, caption, type);
}

// Atomic so SetDeletePrompt can swap the prompt while Lua_DeleteFile loads it on another thread.
std::atomic<DeletePrompt> g_deletePrompt{&RealDeletePrompt};

// The script function given as last argument, if it is one.
ScriptFunctionRef TrailingFunction(lua_State* state) {
  const int top = lua_gettop(state);
  // No arguments, or a last one that is not a function, give an empty reference (Valid false); the
  // value is pushed again so the reference is made from a copy and the argument stays where it
  // was.
  if (top < 1 || lua_type(state, top) != LUA_TFUNCTION) return {};
  lua_pushvalue(state, top);
  return ScriptFunctionRef::PopFrom(state);
}

// Lua_DelFileRecursive(Ex): a folder goes through the engine's tree deletion,
// a file through DeleteFileW; no value when the path existed.
int DeleteRecursive(lua_State* state, const PathCodeCallback* onFailure) {
  const std::wstring path = ExpandedArg(state, 1);
  // The only pushed result: an existing path, file or folder, returns no value.
  if (!PathExists(path)) return PushBool(state, true);
  if (PathIsFolder(path)) {
    DebugTrace(L"PathIsDirectoryW");
    // Lua_DelFileRecursiveEx always passes a pointer, so its folders take the Ex path even when
    // the callback is empty.
    if (onFailure)
      QRVScriptEngine::DeleteDirectoriesEx(path, *onFailure);
    else
      QRVScriptEngine::DeleteDirectories(path);
    return 0;
  }
  DebugTrace(L"Path is file!");
  // The callback runs only when it holds a function; the error is read first, before the callback
  // can change it.
  if (!DeleteFileW(path.c_str()) && onFailure && *onFailure) {
    const DWORD error = GetLastError();
    (*onFailure)(path, error);
  }
  return 0;
}

}  // namespace

DeletePrompt SetDeletePrompt(DeletePrompt prompt) {
  // Null restores the real prompt; the previous one comes back so the caller can put it back
  // later.
  return g_deletePrompt.exchange(prompt ? prompt : &RealDeletePrompt);
}

int Lua_DeleteFile(lua_State* state) {
  const std::wstring path = ExpandedArg(state, 1);
  // Retry repeats the whole operation; a loop keeps the stack flat however
  // often the user retries.
  for (;;) {
    // Checked on every pass: if a retry finds the path gone, the delete counts as done.
    if (!PathExists(path)) return PushBool(state, true);
    const int code = ShellFileOperation(FO_DELETE, path, {}, kDeleteAsking);
    if (code == 0) return PushBool(state, true);
    const std::wstring text = DuiLib::SkinTextFilled(DuiLib::TextId::kDeleteFailed, path);
    const std::wstring caption = DuiLib::SkinText(DuiLib::TextId::kDeleteFailedCaption);
    // Abort ends the process with the failure code and never returns, Retry runs the whole
    // operation again, and Ignore gives true; any other answer from a replaced prompt gives false.
    const int answer = g_deletePrompt.load()(text.c_str(), caption.c_str(), MB_ABORTRETRYIGNORE | MB_ICONQUESTION);
    if (answer == IDABORT) EndProcessFromScript(ToProcessCode(ExitCode::kFailed));
    if (answer == IDRETRY) continue;
    DebugTrace(L"Delete %s failed!\r\n", path.c_str());
    DebugTrace(L"SHFileOperation error code : %#x\r\n", code);
    return PushBool(state, answer == IDIGNORE);
  }
}

int Lua_DeleteFileEx(lua_State* state) {
  const std::wstring path = ExpandedArg(state, 1);
  if (!PathExists(path)) return PushBool(state, true);
  // A missing path gives true; otherwise true only when the shell operation answers 0.
  return PushBool(state, ShellFileOperation(FO_DELETE, path, {}, kDeleteQuiet) == 0);
}

int Lua_DelFileRecursive(lua_State* state) {
  DebugTrace(L"Lua_DelFileRecursive");
  return DeleteRecursive(state, nullptr);
}

int Lua_DelFileRecursiveEx(lua_State* state) {
  DebugTrace(L"Lua_DelFileRecursiveEx");
  ScriptFunctionRef function = TrailingFunction(state);
  // Releases the script function's reference on every return.
  ScopeGuard release([&function] { function.Release(); });
  // An empty callback when no function was given; DeleteRecursive then skips the file report
  // because *onFailure is false.
  const PathCodeCallback onFailure = function.Valid() ? MakePathCodeCallback(function) : PathCodeCallback();
  return DeleteRecursive(state, &onFailure);
}

int Lua_DeleteFileAfterReboot(lua_State* state) {
  DebugTrace(L"Lua_DeleteFileAfterReboot");
  const std::wstring path = ExpandedArg(state, 1);
  if (!PathExists(path)) return PushBool(state, true);
  // True means the delete was recorded for the next restart, not that the file is gone.
  return PushBool(state, MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE);
}

}  // namespace kw
