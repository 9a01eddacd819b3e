// Keyboard use and screen readers for one framework window: the keyboard
// navigator, the focus indicator and the accessible client object, with the
// events a screen reader listens to (focus, check state, values, the switch
// of views). The window base attaches it once the skin is built and detaches
// it with its final message.
#pragma once

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

void AttachWindowAccess(CPaintManagerUI& manager);
void DetachWindowAccess(CPaintManagerUI& manager);

// Controls tell of changes a screen reader follows (nothing happens for a
// control without a window).
void AccessibleValueChanged(CControlUI* control);
void AccessibleStateChanged(CControlUI* control);

}  // namespace DuiLib
