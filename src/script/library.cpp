#include "script/library.h"

#include "script/lib_file.h"
#include "script/lib_process.h"
#include "script/lib_registry.h"
#include "script/lib_shell.h"
#include "script/lib_system.h"
#include "script/lua_uncompress.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/dll_manager.h"
#include "script/value_types.h"

namespace kw {

namespace {

// Required as globals in this order, before "GLibTab" and the functions.
constexpr luaL_Reg kValueTypeModules[] = {
    {"AString", &OpenAString},
    {"WString", &OpenWString},
    {"RawBuffer", &OpenRawBuffer},
    {"DllManager", &OpenDllManager},
    {nullptr, nullptr},
};

// Registered as globals in this order. Each area's functions live in a file
// of their own. The comment of each entry is its script signature and what
// it does, "(arguments) -> results | notes" (E: %VARIABLE% references are
// expanded; ?: optional): docs/reference/script-functions.md is made of them
// (tools/docs/make_reference.py).
constexpr luaL_Reg kNativeFunctions[] = {
    {"Lua_UnCompress7z", &Lua_UnCompress7z},  // (source, folder E, sourceIsFile?, onFileWritten(path)?, onCannotCreate(path, code)?) -> boolean | payload resource (or a .7z file when sourceIsFile) into folder, which must exist; onCannotCreate (asked once per file) answers 0 or nothing to try it once more, 1 to skip it, 3 to leave the new file for the next restart (it waits beside the folder, in folder.restart, and the run ends with 3010), else stop; a failed extraction leaves the folder as it was
    {"Lua_RegSvr32", &Lua_RegSvr32},  // (library E, register) -> boolean | calls the library's DllRegisterServer (true) or DllUnregisterServer
    {"Lua_RegistDll", &Lua_RegistDll},  // (library E, options) -> boolean | starts the system's regsvr32 with the options (not waited for)
    {"Lua_RegQuery", &Lua_RegQuery},  // (root, key, value) -> string, number or nil | root: "HKLM", "HKCU", "HKCR", "HKU", "HKCC"; REG_SZ/REG_EXPAND_SZ as string, REG_DWORD as number
    {"Lua_RegAdd", &Lua_RegAdd},  // (root, key, value, type, data, overwrite?) -> true | type: "REG_SZ", "REG_EXPAND_SZ", "REG_DWORD", "REG_BINARY" (hexadecimal digits); overwrite false keeps an existing value
    {"Lua_RegDel", &Lua_RegDel},  // (root, key, value?) -> true | without value the key and everything below it
    {"Lua_CreateShortcut", &Lua_CreateShortcut},  // (target, shortcut E, arguments, description) -> boolean | a .lnk to a file, or a .url to a web address
    {"Lua_CreateDirectory", &Lua_CreateDirectory},  // (folder E) -> boolean | with every missing parent; true when it exists afterwards
    {"Lua_CopyFile", &Lua_CopyFile},  // (source E, destination E) -> boolean
    {"Lua_MoveFile", &Lua_MoveFile},  // (source E, destination E) -> boolean
    {"Lua_RenameFile", &Lua_RenameFile},  // (source E, newPath E) -> boolean | replaces an existing file
    {"Lua_DeleteFile", &Lua_DeleteFile},  // (path E) -> boolean | file or folder; a failure may ask the person (abort, retry, ignore)
    {"Lua_DeleteFileEx", &Lua_DeleteFileEx},  // (path E) -> boolean | as Lua_DeleteFile, never asks
    {"Lua_Exec", &Lua_Exec},  // (file E, verb, parameters, wait, asUser?) -> boolean | the shell's verb (nil: open); asUser starts it at the desktop shell's level
    {"Lua_ExplorerExec", &Lua_ExplorerExec},  // (file, parameters) -> boolean | through the desktop shell, not elevated
    {"Lua_TaskKill", &Lua_TaskKill},  // (nameOrId, windowClass?, message, wParam, lParam?) -> boolean | ends the processes, or posts the message to their windows of that class
    {"Lua_SCM", &Lua_SCM},  // (service, verb) -> boolean | verb: "start" or "stop"
    {"Lua_RegVarByCSIDL", &Lua_RegVarByCSIDL},  // (name, csidl) -> boolean | sets the environment variable %name% to the shell folder (23: common Start menu programs, 16: desktop, ...)
    {"Lua_ExtractResource", &Lua_ExtractResource},  // (type, name, file E) -> boolean | a resource of the installer into a file ("LUA", "GLOBAL_VAR.LUAC": the configuration chunk)
    {"Lua_GetOSVersion", &Lua_GetOSVersion},  // () -> number | the system's major version
    {"Lua_Logout", &Lua_Logout},  // (text) -> nothing | a line in the daily log
    {"Lua_MsgBox", &Lua_MsgBox},  // (text, caption?, flags?) -> number | a message box (MessageBox flags and answers); a silent run logs it and answers its default
    {"Lua_DelFileRecursive", &Lua_DelFileRecursive},  // (path E) -> nothing, or true when the path did not exist | a file, or a folder with everything in it
    {"Lua_DelFileRecursiveEx", &Lua_DelFileRecursiveEx},  // (path E, onFailure(path, code)?) -> nothing, or true when the path did not exist | as Lua_DelFileRecursive, reporting what cannot be deleted
    {"Lua_DeleteFileAfterReboot", &Lua_DeleteFileAfterReboot},  // (path E) -> boolean | deleted at the next restart
    {"Lua_IsWow64", &Lua_IsWow64},  // () -> boolean | a 32-bit process on 64-bit Windows
    {"Lua_GetProcessId", &Lua_GetProcessId},  // (name) -> number... | one id per process of that name, or -1
    {"Lua_ExitWindows", &Lua_ExitWindows},  // (flags, reason) -> boolean | ExitWindowsEx with the shutdown privilege
    {"Lua_GetModuleFileName", &Lua_GetModuleFileName},  // (module?) -> string | the path of a loaded module; none: the installer itself
    {"Lua_GetCommandLineArgv", &Lua_GetCommandLineArgv},  // () -> table of strings | the installer's command line, split
    {"Lua_EnablePrivilege", &Lua_EnablePrivilege},  // (privilege, enable) -> boolean | in the installer's token
    {"Lua_GetTempFileName", &Lua_GetTempFileName},  // (folder E, prefix) -> string or nil | a new empty file with a unique name
    {"Lua_GetTempPath", &Lua_GetTempPath},  // () -> string | the per-user local application-data folder
    {"Lua_ExpandEnv", &Lua_ExpandEnv},  // (text) -> string | %VARIABLE% references expanded
    {"Lua_GetImagePathByPid", &Lua_GetImagePathByPid},  // (id) -> string or nothing | the process's program file
    {"Lua_GetDriverInstallPath", &Lua_GetDriverInstallPath},  // () -> string | Program Files on the first other fixed drive that has one, else %ProgramFiles%
    {"Lua_KillAllTaskByName", &Lua_KillAllTaskByName},  // (nameOrId) -> boolean | ends every process of that name (or that id)
    {"Lua_PathFileExists", &Lua_PathFileExists},  // (path) -> boolean | not expanded
    {"Lua_PathYetAnotherMakeUniqueName", &Lua_PathYetAnotherMakeUniqueName},  // (path) -> string | a free name like it; empty on failure
    {"Lua_ShellExec", &Lua_ShellExec},  // (file, parameters) -> boolean | a bare name runs the system folder's program (cmd.exe)
    {nullptr, nullptr},
};

}  // namespace

void OpenNativeLibrary(lua_State* state) {
  for (const luaL_Reg* module = kValueTypeModules; module->name; ++module) {
    luaL_requiref(state, module->name, module->func, 1);
    lua_pop(state, 1);
  }
  InstallLibTable(state);
  for (const luaL_Reg* fn = kNativeFunctions; fn->name; ++fn) lua_register(state, fn->name, fn->func);
}

}  // namespace kw
