/* NoteBox.exe, the example product: one window with a note to write in. */
#include <windows.h>

/* The edit's handle is static, so every window of this class shares one; it is sized to the client
   on each WM_SIZE, and WM_DESTROY posts the quit that ends wWinMain's loop. */
static LRESULT CALLBACK NoteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static HWND edit;
  switch (message) {
    case WM_CREATE:
      /* Made with zero size; the WM_SIZE that follows creation gives it the client area, whose
         width and height arrive in lParam's low and high words. */
      edit = CreateWindowExW(0, L"EDIT", L"Welcome to NoteBox.", WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL,
                             0, 0, 0, 0, window, NULL, ((CREATESTRUCTW*)lParam)->hInstance, NULL);
      return 0;
    case WM_SIZE:
      MoveWindow(edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
  (void)previous;
  (void)commandLine;
  WNDCLASSW type = {0};
  type.lpfnWndProc = NoteProc;
  type.hInstance = instance;
  type.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
  type.lpszClassName = L"AcmeNoteBox";
  RegisterClassW(&type);
  HWND window = CreateWindowExW(0, L"AcmeNoteBox", L"NoteBox", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                480, 360, NULL, NULL, instance, NULL);
  ShowWindow(window, show);
  MSG message;
  /* Stops on WM_QUIT (0) and also on an error (-1). */
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
