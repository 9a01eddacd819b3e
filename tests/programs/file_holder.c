/* Holds a file open without sharing, as a program that keeps its document
   open does, until a release marker appears (at most two minutes):
     file_holder PATH RELEASE_MARKER
   Writes RELEASE_MARKER.held once the file is held. */
#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE a, HINSTANCE b, PWSTR c, int d) {
  (void)a; (void)b; (void)c; (void)d;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) return 2;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return 3;
  wchar_t held[MAX_PATH + 8];
  if (lstrlenW(argv[2]) >= MAX_PATH) return 4;
  lstrcpyW(held, argv[2]);
  lstrcatW(held, L".held");
  HANDLE marker = CreateFileW(held, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  for (int waited = 0; waited < 120000 && GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES; waited += 100)
    Sleep(100);
  CloseHandle(file);
  return 0;
}
