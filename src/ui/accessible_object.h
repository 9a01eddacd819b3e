// The accessible object of a framework window's client area: screen readers
// (and UI Automation, which reads it) get it through WM_GETOBJECT, in this
// process or marshalled to theirs. Its children are the visible controls
// (accessible_info.h says which and what they tell).
//
// Child ids: positive ids count an object's direct children from 1, as the
// interface's clients expect; the id of any control in events is negative
// and unique in the window for the control's life, and every object resolves
// it within its subtree.
#pragma once
#include <windows.h>

#include <map>
#include <memory>

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// What the objects of one window share; the window's end disconnects them
// (a screen reader may hold them longer).
struct AccessibleContext {
  CPaintManagerUI* manager = nullptr;  // null once the window is gone
  std::map<CControlUI*, long> ids;
  long lastId = 0;
  UINT actionMessage = 0;  // posted to the window for a default action

  HWND Window() const;
  // The control's unique id (made on first use).
  long IdOf(CControlUI* control);
  // The control of a unique id while it is still in the window's tree.
  CControlUI* ControlOf(long id) const;
  bool InTree(CControlUI* control) const;
};

class CAccessibleClient {
 public:
  explicit CAccessibleClient(CPaintManagerUI& manager);
  ~CAccessibleClient();
  CAccessibleClient(const CAccessibleClient&) = delete;
  CAccessibleClient& operator=(const CAccessibleClient&) = delete;

  // WM_GETOBJECT: the client object for OBJID_CLIENT, else false (the
  // system answers the window's other parts).
  bool Answer(WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The message posted for a default action, carrying the control's id.
  UINT ActionMessage() const { return context_->actionMessage; }
  void PerformAction(LPARAM id);
  // NotifyWinEvent for a control (null: the client area itself).
  void Raise(DWORD event, CControlUI* control);

 private:
  std::shared_ptr<AccessibleContext> context_;
};

}  // namespace DuiLib
