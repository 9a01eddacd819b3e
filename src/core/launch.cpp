/*
 * Starts a program through the system's explorer.exe named by full path, and raises one of our
 * windows above the others.
 */
#include "core/launch.h"

#include "core/handles.h"
#include "core/system_dll.h"

namespace kw {

std::wstring ShellProgramPath() {
  const std::wstring folder = WindowsFolder();
  // An empty result makes ExplorerLaunch fail before anything is started.
  return folder.empty() ? std::wstring() : folder + L"\\explorer.exe";
}

std::wstring ExplorerCommand(const std::wstring& path, const std::wstring& parameters) {
  // Each part is quoted; with folder C:\Windows, path C:\A\b.exe and parameters -x this gives
  // "C:\Windows\explorer.exe" "C:\A\b.exe" "-x".
  return L"\"" + ShellProgramPath() + L"\" \"" + path + L"\" \"" + parameters + L"\"";
}

bool ExplorerLaunch(const std::wstring& path, const std::wstring& parameters) {
  const std::wstring program = ShellProgramPath();
  if (program.empty()) return false;
  std::wstring commandLine = ExplorerCommand(path, parameters);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION started{};
  // The program named, so the command line is never searched for one.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started))
    return false;
  // Takes both handles so they close on return; the started process is not waited for.
  const UniqueHandle thread(started.hThread), process(started.hProcess);
  return true;
}

void BringToFront(HWND window) {
  const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  const DWORD ownThread = GetCurrentThreadId();
  // Joins the foreground thread's input so SetForegroundWindow is allowed; not done when that
  // thread is ours.
  const bool attached = foregroundThread != ownThread && AttachThreadInput(ownThread, foregroundThread, TRUE);
  ShowWindow(window, SW_SHOWNORMAL);
  // Topmost and then not topmost raises the window above the others without leaving it pinned
  // there.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
  if (attached) AttachThreadInput(ownThread, foregroundThread, FALSE);
}

}  // namespace kw
