/* Leaves a marker file beside itself ("<its own path>.loaded") when anything
   loads it: as a DLL when loaded, as a program (built with KW_CANARY_PROGRAM,
   under the name of a program it stands in for) when started. */
#include <windows.h>

static void LeaveMarker(HMODULE self) {
  wchar_t path[MAX_PATH + 16];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    lstrcatW(path, L".loaded");
    HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  }
}

#ifdef KW_CANARY_PROGRAM
int WINAPI wWinMain(HINSTANCE a, HINSTANCE b, PWSTR c, int d) {
  (void)a; (void)b; (void)c; (void)d;
  LeaveMarker(NULL);
  return 0;
}
#else
BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) LeaveMarker(self);
  return TRUE;
}
#endif
