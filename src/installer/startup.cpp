#include "installer/startup.h"

#include <cstdint>
#include <string>

#include "installer/cmdline.h"
#include "core/encoding.h"
#include "core/handles.h"
#include "installer/install_mgr.h"
#include "installer/instance.h"
#include "core/log.h"
#include "core/outcome.h"
#include "core/system_dll.h"
#include "core/trace.h"
#include "installer/window_run.h"
#include "payload/interrupted_extraction.h"
#include "payload/payload_check.h"
#include "script/engine.h"
#include "script/system_actions.h"

namespace kw {

namespace {

constexpr wchar_t kDefaultMutexName[] = L"Global\\{A043B702-166A-4FB8-9733-E2BC4713F36F}";
constexpr UINT kInstallFinishedMessage = 3014;

// Empty without a usable temp folder: a bare "Install.log" would make the
// log steps delete and schedule files in the current folder instead.
std::wstring TempLogPath() {
  wchar_t folder[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return {};
  std::wstring path(folder, length);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  if (path.back() != L'\\') path += L'\\';
  return path + L"Install.log";
}

void ScheduleLogDeletion(const std::wstring& tempLogPath) {
  if (!tempLogPath.empty()) MoveFileExW(tempLogPath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// The exit code, logged as the run's last line once background work ended.
int Finish(ExitCode code) { return static_cast<int>(CloseRun(ToProcessCode(code))); }

ExitCode RunSilent(QRVScriptEngine& engine, HWND listenWindow, const std::wstring& tempLogPath,
                   PayloadCheck& payloadCheck) {
  engine.SetGlobalBool("global_ss_install", true);
  DebugTrace(L"global_ss_install==true ~!\r\n");
  DebugTrace(L"start ss install!");
  engine.SetGlobalString("InstallPath", engine.GetGlobalString("global_install_path"));

  // Nothing on the machine has changed yet; a damaged package changes nothing.
  if (payloadCheck.Result() == PayloadState::kDamaged) return ExitCode::kDamagedPackage;

  CInstallMgr& manager = CInstallMgr::Instance();
  manager.BeforeInstall();
  manager.OnInstall();
  manager.BeforeComplete();
  manager.AfterComplete();

  SendMessageW(listenWindow, kInstallFinishedMessage, 0, 0);
  ScheduleLogDeletion(tempLogPath);
  return CompletedInstallCode();
}

}  // namespace

int RunInstaller(HINSTANCE instance) {
  RestrictDllSearchToSystem();
  // Read while the scripts load and the person reads the first view.
  PayloadCheck payloadCheck(instance, kPayloadName);

  const std::wstring tempLogPath = TempLogPath();
  if (tempLogPath.empty()) {
    DebugTrace(L"No usable temporary folder: the log steps are skipped.\r\n");
  } else {
    DeleteFileW(tempLogPath.c_str());
    CKWBaseLog::Instance().InitLogger(FromWide(CP_ACP, tempLogPath).c_str());
  }

  const CCmdLineParser commandLine(GetCommandLineW());
  std::wstring value;
  const HWND listenWindow = commandLine.GetValue(L"InstallListenWnd", value)
                                ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(ParseHandleValue(value)))
                                : nullptr;

  const bool silentOptionGiven = commandLine.GetValue(L"InstallSlience", value);
  const bool silentRequested = silentOptionGiven && value == L"true";
  // Nobody answers a box in a silent run, from the scripts' first line on.
  if (silentRequested) AnswerBoxesUnshown();

  LoadSkinTexts(instance);
  QRVScriptEngine& engine = QRVScriptEngine::Instance();
  if (!engine.DoResLua(L"LUA", L"GLOBAL_VAR.LUAC")) {
    DebugTrace(L"DoResLua failed, GLOBAL_VAR.LUAC");
    return Finish(ExitCode::kFailed);
  }
  if (!engine.DoResLua(L"LUA", L"INSTSCRIPT.LUAC")) {
    DebugTrace(L"DoResLua failed, INSTSCRIPT.LUAC");
    return Finish(ExitCode::kFailed);
  }

  std::wstring mutexName = engine.GetGlobalString("global_install_mutex_guid");
  int appId = static_cast<int>(engine.GetGlobalInteger("global_app_id"));
  if (!mutexName.empty())
    appId = 0;
  else
    mutexName = kDefaultMutexName;
  const UniqueHandle otherInstance(CreateAppInstance(mutexName.c_str(), appId));
  if (otherInstance && !silentOptionGiven) {
    DebugTrace(L"CreateAppInstance return true");
    return Finish(ExitCode::kAlreadyRunning);
  }

  // Undone when the run is over, and only if it took.
  const ComScope com;
  // Shut down, then unloaded, when the run is over: not by a static
  // destructor at exit, while its background thread may still run.
  const GdiPlusScope gdiplus(LoadSystemLibrary(L"gdiplus.dll"));

  // A run killed while extracting left its undo record: the folder gets back
  // its previous state before the script looks at it.
  RestoreInterruptedExtraction(engine.GetGlobalString("global_reg_sub_key"));
  CInstallMgr::Instance().BeforeInit();

  bool silent = silentRequested;
  if (!silent && engine.GetGlobalBool("global_enable_ss_install")) silent = engine.GetGlobalBool("global_ss_install");

  if (silent) {
    AnswerBoxesUnshown();
    return Finish(RunSilent(engine, listenWindow, tempLogPath, payloadCheck));
  }
  return Finish(RunWindowed(instance, appId, tempLogPath, payloadCheck));
}

}  // namespace kw
