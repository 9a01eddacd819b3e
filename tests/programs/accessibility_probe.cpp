// What a screen reader sees of a window of another process, through the
// accessibility interface: the tree of its client area, or the events it
// raises. Each output line is UTF-8, fields separated by tabs.
//
// accessibility_probe walk CLASS OUT
//   depth, role number, role text, name, state (hex), value, and the screen
//   rectangle (left, top, width, height) of every node under the window's
//   client area (OUT is rewritten whole at the end).
// accessibility_probe listen CLASS OUT SECONDS
//   for every event of the window's process: event name, then role number,
//   name, state and value of its object (appended and flushed per event);
//   ends when the window is gone or after SECONDS. "listening" is written
//   first, once the hook is set.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

FILE* output = nullptr;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring TakeText(HRESULT hr, BSTR text) {
  std::wstring out = SUCCEEDED(hr) && text ? std::wstring(text, SysStringLen(text)) : std::wstring();
  if (text) SysFreeString(text);
  // Tabs and line ends would break the line's fields.
  for (wchar_t& c : out) {
    if (c == L'\t' || c == L'\n' || c == L'\r') c = L' ';
  }
  return out;
}

struct Facts {
  long role = 0;
  std::wstring roleText;
  std::wstring name;
  long state = 0;
  std::wstring value;
  long left = 0, top = 0, width = 0, height = 0;
};

Facts Describe(IAccessible* object, VARIANT child) {
  Facts facts;
  VARIANT result;
  VariantInit(&result);
  if (SUCCEEDED(object->get_accRole(child, &result)) && result.vt == VT_I4) facts.role = result.lVal;
  VariantClear(&result);
  if (SUCCEEDED(object->get_accState(child, &result)) && result.vt == VT_I4) facts.state = result.lVal;
  VariantClear(&result);
  BSTR text = nullptr;
  HRESULT hr = object->get_accName(child, &text);
  facts.name = TakeText(hr, text);
  text = nullptr;
  hr = object->get_accValue(child, &text);
  facts.value = TakeText(hr, text);
  object->accLocation(&facts.left, &facts.top, &facts.width, &facts.height, child);
  wchar_t roleText[128] = L"";
  GetRoleTextW(static_cast<DWORD>(facts.role), roleText, 128);
  facts.roleText = roleText;
  return facts;
}

VARIANT Self() {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

void PrintNode(int depth, const Facts& facts) {
  std::fprintf(output, "%d\t%ld\t%s\t%s\t%08lx\t%s\t%ld\t%ld\t%ld\t%ld\n", depth, facts.role,
               Utf8(facts.roleText).c_str(), Utf8(facts.name).c_str(), static_cast<unsigned long>(facts.state),
               Utf8(facts.value).c_str(), facts.left, facts.top, facts.width, facts.height);
}

void Walk(IAccessible* object, int depth) {
  PrintNode(depth, Describe(object, Self()));
  long count = 0;
  if (FAILED(object->get_accChildCount(&count)) || count <= 0 || count > 500) return;
  VARIANT children[500];
  long obtained = 0;
  if (FAILED(AccessibleChildren(object, 0, count, children, &obtained))) return;
  for (long i = 0; i < obtained; ++i) {
    if (children[i].vt == VT_DISPATCH && children[i].pdispVal) {
      IAccessible* child = nullptr;
      if (SUCCEEDED(children[i].pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&child)))) {
        Walk(child, depth + 1);
        child->Release();
      }
    } else if (children[i].vt == VT_I4) {
      // A simple element: the parent answers for it.
      PrintNode(depth + 1, Describe(object, children[i]));
    }
    VariantClear(&children[i]);
  }
}

HWND FindTarget(const wchar_t* className, DWORD milliseconds) {
  const DWORD end = GetTickCount() + milliseconds;
  for (;;) {
    HWND window = FindWindowW(className, nullptr);
    if (window && IsWindowVisible(window)) return window;
    if (GetTickCount() > end) return nullptr;
    Sleep(100);
  }
}

const char* EventName(DWORD event) {
  switch (event) {
    case EVENT_OBJECT_FOCUS: return "focus";
    case EVENT_OBJECT_STATECHANGE: return "state";
    case EVENT_OBJECT_VALUECHANGE: return "value";
    case EVENT_OBJECT_NAMECHANGE: return "name";
    case EVENT_OBJECT_SHOW: return "show";
    case EVENT_OBJECT_HIDE: return "hide";
    case EVENT_OBJECT_REORDER: return "reorder";
    default: return nullptr;
  }
}

HWND target = nullptr;

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  const char* name = EventName(event);
  if (!name || window != target || object != OBJID_CLIENT) return;
  IAccessible* accessible = nullptr;
  VARIANT which;
  VariantInit(&which);
  if (FAILED(AccessibleObjectFromEvent(window, object, child, &accessible, &which)) || !accessible) {
    std::fprintf(output, "%s\t?\t\t\t\n", name);
  } else {
    const Facts facts = Describe(accessible, which);
    std::fprintf(output, "%s\t%ld\t%s\t%08lx\t%s\n", name, facts.role, Utf8(facts.name).c_str(),
                 static_cast<unsigned long>(facts.state), Utf8(facts.value).c_str());
    accessible->Release();
  }
  VariantClear(&which);
  std::fflush(output);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: accessibility_probe walk|listen CLASS OUT [SECONDS]\n");
    return 2;
  }
  const std::wstring mode = argv[1];
  CoInitialize(nullptr);
  target = FindTarget(argv[2], 60000);
  if (!target) {
    std::fprintf(stderr, "no visible window of that class\n");
    return 3;
  }
  if (mode == L"walk") {
    IAccessible* client = nullptr;
    const HRESULT hr =
        AccessibleObjectFromWindow(target, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&client));
    if (FAILED(hr) || !client) {
      std::fprintf(stderr, "no accessible object: 0x%08lx\n", static_cast<unsigned long>(hr));
      return 4;
    }
    output = _wfopen(argv[3], L"wb");
    if (!output) return 5;
    Walk(client, 0);
    client->Release();
    std::fclose(output);
    return 0;
  }
  if (mode == L"listen" && argc >= 5) {
    output = _wfopen(argv[3], L"ab");
    if (!output) return 5;
    DWORD process = 0;
    GetWindowThreadProcessId(target, &process);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_VALUECHANGE, nullptr, OnEvent, process, 0,
                                         WINEVENT_OUTOFCONTEXT);
    if (!hook) return 6;
    std::fprintf(output, "listening\n");
    std::fflush(output);
    const DWORD end = GetTickCount() + static_cast<DWORD>(_wtoi(argv[4])) * 1000;
    while (IsWindow(target) && GetTickCount() < end) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    UnhookWinEvent(hook);
    std::fclose(output);
    return 0;
  }
  return 2;
}
