/*
 * Wraps a windowless rich-edit engine (the CTxtWinHost in host_) as a container control. Each
 * setter stores its value in a field and forwards it to the engine only when host_ exists, and
 * DoInit builds the engine from MakeSettings and text_, so anything set earlier still takes
 * effect. Keys reach the engine through the manager's message filter (MessageHandler), while
 * mouse, focus and timer events come through HandleEvent and are passed on as window messages. The
 * engine calls back through the Host* methods to invalidate, run timers, capture the mouse and
 * notify. The context menu goes through a process-wide action slot that ScopedEditMenuAction can
 * replace.
 */
#include "ui/rich_edit.h"

#include <ole2.h>
#include <windowsx.h>

#include <algorithm>
#include <span>

#include "ui/base/attribute_table.h"
#include "ui/render/image_types.h"
#include "ui/paint_manager.h"
#include "ui/render.h"
#include "ui/base/value_parse.h"

namespace DuiLib {

namespace {

// Builds a popup menu from the items, using a separator for each None entry, and returns the
// command id picked by the user.
EditCommand TrackEditMenu(HWND owner, POINT screenPoint, const EditMenuItems9& items) {
  kw::UniqueMenu menu(CreatePopupMenu());
  // When the menu cannot be created, None is returned and Execute does nothing with it.
  if (!menu) return EditCommand::None;
  for (const EditMenuItem& item : items) {
    if (item.command == EditCommand::None) {
      AppendMenuW(menu.Get(), MF_SEPARATOR, 0, nullptr);
      continue;
    }
    // Copies the item's text into a string so AppendMenuW gets a null-terminated buffer.
    const std::wstring text(item.text);
    AppendMenuW(menu.Get(), MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(item.command),
                text.c_str());
  }
  // TPM_RETURNCMD makes the call return the chosen id (0 when the menu is dismissed) instead of
  // posting WM_COMMAND, and TPM_NONOTIFY keeps menu notifications away from the owner.
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu.Get(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN |
                                                                       TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                       screenPoint.x, screenPoint.y, 0, owner, nullptr));
  return static_cast<EditCommand>(chosen);
}

// A function-local static, so every control shares one slot, created on first use with the real
// popup menu as its action.
EditMenuAction& MenuActionSlot() {
  static EditMenuAction action = TrackEditMenu;
  return action;
}

// Field-by-field conversions between the framework's IntRect and the Win32 RECT.
RECT ToRect(const IntRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
IntRect ToIntRect(const RECT& r) { return IntRect{r.left, r.top, r.right, r.bottom}; }

// Matches substrings, with "center" checked first: "rightcenter" gives Center, "right" gives
// Right, and anything else, including an empty value, gives Left.
EditTextAlign ParseAlign(std::wstring_view value) {
  if (value.find(L"center") != std::wstring_view::npos) return EditTextAlign::Center;
  if (value.find(L"right") != std::wstring_view::npos) return EditTextAlign::Right;
  return EditTextAlign::Left;
}

// Left and any other value map to PFA_LEFT.
WORD ParagraphAlignment(EditTextAlign align) {
  switch (align) {
    case EditTextAlign::Center:
      return PFA_CENTER;
    case EditTextAlign::Right:
      return PFA_RIGHT;
    default:
      return PFA_LEFT;
  }
}

// The clipboard's text, "" when it holds none.
std::wstring ClipboardText(HWND owner) {
  // Stays empty when the clipboard cannot be opened or has no CF_UNICODETEXT data.
  std::wstring text;
  if (!OpenClipboard(owner)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The length is capped at the block size in wchar_t units, so a missing terminator cannot
      // make the read run past the block: a 10-byte block gives at most 5 characters.
      text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
      GlobalUnlock(data);
    }
  }
  // Reached on every path after a successful OpenClipboard, so the clipboard is always closed
  // again.
  CloseClipboard();
  return text;
}

// Status image slots of SetImage.
enum ImageState { kNormalImage, kHotImage, kFocusedImage, kDisabledImage };

}  // namespace

// Hands out the shared slot, which holds the replacement action while a ScopedEditMenuAction is
// alive.
const EditMenuAction& CurrentEditMenuAction() { return MenuActionSlot(); }

// Saves the current action. A null action leaves the current one in place, but the destructor
// still restores the saved one, so nested scopes unwind in reverse order.
ScopedEditMenuAction::ScopedEditMenuAction(EditMenuAction action) : saved_(MenuActionSlot()) {
  if (action) MenuActionSlot() = std::move(action);
}

ScopedEditMenuAction::~ScopedEditMenuAction() { MenuActionSlot() = std::move(saved_); }

// The attribute table: names the skin writes, in the order of the class's fields.
struct RichEditAttributes {
  using Setter = AttributeSetter<CRichEditUI>;
  // Shared by the style-bit entries below: parses the value as a bool and sets or clears that bit.
  static void Style(CRichEditUI& c, DWORD bit, std::wstring_view v) { c.SetWinStyleBit(bit, ParseBool(v)); }
  // Looked up by ApplyFromTable from SetAttribute. The entries with empty bodies accept their
  // names here, so those values are ignored rather than passed to CContainerUI.
  static constexpr Setter kTable[] = {
      {L"vscrollbar", [](CRichEditUI& c, std::wstring_view v) { Style(c, WS_VSCROLL, v); }},
      {L"hscrollbar", [](CRichEditUI& c, std::wstring_view v) { Style(c, WS_HSCROLL, v); }},
      {L"autovscroll", [](CRichEditUI& c, std::wstring_view v) { Style(c, ES_AUTOVSCROLL, v); }},
      {L"autohscroll", [](CRichEditUI& c, std::wstring_view v) { Style(c, ES_AUTOHSCROLL, v); }},
      {L"multiline", [](CRichEditUI& c, std::wstring_view v) { c.SetMultiLine(ParseBool(v)); }},
      {L"wanttab", [](CRichEditUI& c, std::wstring_view v) { c.SetWantTab(ParseBool(v)); }},
      {L"wantreturn", [](CRichEditUI& c, std::wstring_view v) { c.SetWantReturn(ParseBool(v)); }},
      {L"wantctrlreturn", [](CRichEditUI& c, std::wstring_view v) { c.SetWantCtrlReturn(ParseBool(v)); }},
      {L"transparent", [](CRichEditUI& c, std::wstring_view v) { c.SetTransparent(ParseBool(v)); }},
      {L"rich", [](CRichEditUI& c, std::wstring_view v) { c.SetRich(ParseBool(v)); }},
      {L"readonly", [](CRichEditUI& c, std::wstring_view v) { c.SetReadOnly(ParseBool(v)); }},
      {L"password", [](CRichEditUI& c, std::wstring_view v) { c.SetPassword(ParseBool(v)); }},
      {L"align", [](CRichEditUI& c, std::wstring_view v) { c.SetTextAlign(ParseAlign(v)); }},
      {L"font", [](CRichEditUI& c, std::wstring_view v) { c.SetFont(ParseInt(v)); }},
      {L"textcolor", [](CRichEditUI& c, std::wstring_view v) { c.SetTextColor(ParseColor(v)); }},
      {L"maxchar", [](CRichEditUI& c, std::wstring_view v) { c.SetLimitText(ParseInt(v)); }},
      {L"normalimage", [](CRichEditUI& c, std::wstring_view v) { c.SetImage(kNormalImage, v); }},
      {L"hotimage", [](CRichEditUI& c, std::wstring_view v) { c.SetImage(kHotImage, v); }},
      {L"focusedimage", [](CRichEditUI& c, std::wstring_view v) { c.SetImage(kFocusedImage, v); }},
      {L"disabledimage", [](CRichEditUI& c, std::wstring_view v) { c.SetImage(kDisabledImage, v); }},
      {L"textpadding", [](CRichEditUI& c, std::wstring_view v) { c.SetTextPadding(ToRect(ParseRect(v))); }},
      {L"RichEditDpiTextPadding", [](CRichEditUI& c, std::wstring_view v) { c.SetRichEditDpiTextPadding(ParseBool(v)); }},
      {L"tipvalue", [](CRichEditUI& c, std::wstring_view v) { c.SetTipValue(v); }},
      {L"tipvaluecolor", [](CRichEditUI& c, std::wstring_view v) { c.tipValueColor_ = ParseColor(v); }},
      {L"tipvalueendellipsis", [](CRichEditUI& c, std::wstring_view v) { c.tipValueEndEllipsis_ = ParseBool(v); }},
      {L"tipvaluealign", [](CRichEditUI& c, std::wstring_view v) { c.tipValueAlign_ = ParseAlign(v); }},
      {L"FocusShowTipValue", [](CRichEditUI& c, std::wstring_view v) { c.focusShowsTipValue_ = ParseBool(v); }},
      {L"TipValuePadding", [](CRichEditUI& c, std::wstring_view v) { c.tipValuePadding_ = ToRect(ParseRect(v)); }},
      {L"EnabledAlpha", [](CRichEditUI& c, std::wstring_view v) { c.SetEnabledAlpha(ParseBool(v)); }},
      {L"WantMenu", [](CRichEditUI& c, std::wstring_view v) { c.SetWantMenu(ParseBool(v)); }},
      {L"CaretFollowTextColor", [](CRichEditUI& c, std::wstring_view v) { c.SetCaretFollowTextColor(ParseBool(v)); }},
      {L"firstfocus", [](CRichEditUI& c, std::wstring_view v) { c.firstFocus_ = ParseBool(v); }},
      {L"autoselall", [](CRichEditUI& c, std::wstring_view v) { c.SetAutoSelAll(ParseBool(v)); }},
      // Resource switching is not used by this control.
      {L"NormalImageSwitchRes", [](CRichEditUI&, std::wstring_view) {}},
      {L"HotImageSwitchRes", [](CRichEditUI&, std::wstring_view) {}},
      {L"FocusImageSwitchRes", [](CRichEditUI&, std::wstring_view) {}},
      {L"TipTextColorSwitchRes", [](CRichEditUI&, std::wstring_view) {}},
      {L"NativeBkColorSwitchRes", [](CRichEditUI&, std::wstring_view) {}},
      {L"NativeTextColorSwitchRes", [](CRichEditUI&, std::wstring_view) {}},
  };
};

CRichEditUI::CRichEditUI() = default;

// The filter is removed only if DoInit added it, and the manager's timers for this control are
// killed so none is delivered after destruction. The engine gets Shutdown before its handle is
// released.
CRichEditUI::~CRichEditUI() {
  if (manager_) {
    if (filterAdded_) manager_->RemoveMessageFilter(this);
    manager_->KillTimers(this);
  }
  if (host_) host_->Shutdown();
  host_.Reset();
}

std::wstring_view CRichEditUI::GetClassName() const { return L"RichEdit"; }

void* CRichEditUI::FindInterface(std::wstring_view name) {
  if (name == L"RichEdit") return static_cast<CRichEditUI*>(this);
  return CContainerUI::FindInterface(name);
}

// Always asks for SETCURSOR events, but is a tab stop only while enabled.
UINT CRichEditUI::GetControlFlags() const { return UIFLAG_SETCURSOR | (IsEnabled() ? UIFLAG_TABSTOP : 0); }

// Reads from the engine, so before DoInit has made one this returns empty even after SetText.
std::wstring CRichEditUI::GetText() const { return host_ ? host_->GetText() : std::wstring(); }

// text_ keeps the value so DoInit can give it to CTxtWinHost::Create.
void CRichEditUI::SetText(std::wstring_view text) {
  text_ = text;
  if (host_) host_->ReplaceAllText(text);
}

// Returns 0 when there is no engine, so CanUndo, CanRedo and HasSelection all report false in that
// case.
LRESULT CRichEditUI::TxSendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return host_ ? host_->Send(message, wParam, lParam) : 0;
}

// Same pattern as the setters below: store the field for MakeSettings, push the value to a live
// engine, and repaint where the look changes.
void CRichEditUI::SetTransparent(bool on) {
  transparent_ = on;
  if (host_) host_->SetTransparent(on);
  Invalidate();
}

void CRichEditUI::SetRich(bool on) {
  rich_ = on;
  if (host_) host_->SetRich(on);
}

void CRichEditUI::SetReadOnly(bool on) {
  readOnly_ = on;
  if (host_) host_->SetReadOnly(on);
}

void CRichEditUI::SetPassword(bool on) {
  password_ = on;
  if (host_) host_->SetPassword(on, passwordChar_);
}

// The flag lives in style_ as ES_MULTILINE, and the engine is told through its own call.
void CRichEditUI::SetMultiLine(bool on) {
  SetWinStyleBit(ES_MULTILINE, on);
  if (host_) host_->SetMultiLine(on);
}

void CRichEditUI::SetWinStyleBit(DWORD bit, bool on) {
  if (on)
    style_ |= bit;
  else
    style_ &= ~bit;
  // Only the four scroll bits are forwarded. ES_MULTILINE is left out because SetMultiLine tells
  // the engine itself.
  if (host_ && bit != ES_MULTILINE) host_->SetScrollBars(style_ & (ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL));
}

void CRichEditUI::SetLimitText(int maxChars) {
  maxChars_ = maxChars;
  if (host_) host_->SetMaxLength(maxChars);
}

void CRichEditUI::SetTextAlign(EditTextAlign align) {
  align_ = align;
  if (host_) host_->SetAlignment(ParagraphAlignment(align));
}

void CRichEditUI::SetFont(int fontId) {
  fontId_ = fontId;
  if (host_) host_->SetFont(FontOfControl());
}

// Re-applies the same font id so that FontOfControl hands the engine the manager's font for the
// new DPI.
void CRichEditUI::OnDpiFontChanged() { SetFont(fontId_); }

void CRichEditUI::SetTextColor(DWORD argb) {
  textColor_ = argb;
  ApplyTextColor();
  Invalidate();
}

// The slots follow ImageState's order, so the range check below keeps the index inside the
// four-element array.
void CRichEditUI::SetImage(int state, std::wstring_view descriptor) {
  std::wstring* slots[] = {&normalImage_, &hotImage_, &focusedImage_, &disabledImage_};
  // An out-of-range state is ignored and nothing is repainted.
  if (state < 0 || state > kDisabledImage) return;
  *slots[state] = descriptor;
  Invalidate();
}

RECT CRichEditUI::GetTextPadding() const {
  // Scaled only when there is a manager, dpiTextPaddingOwn_ is set and IsDPITextPadding holds.
  // Otherwise the padding is used as written.
  if (manager_ && dpiTextPaddingOwn_ && IsDPITextPadding()) return manager_->ScaleRect(textPadding_);
  return textPadding_;
}

RECT CRichEditUI::GetTextRect() const {
  // The rich edit uses its inset as written.
  return ToRect(TextRectOf(ToIntRect(itemRect_), ToIntRect(inset_), ToIntRect(GetTextPadding())));
}

bool CRichEditUI::IsInTextRect(POINT point) const {
  const RECT text = GetTextRect();
  return PtInRect(&text, point) != FALSE;
}

// Falls back to DEFAULT_GUI_FONT when there is no manager or it has no font for fontId_, then
// copies that font's LOGFONTW.
LOGFONTW CRichEditUI::FontOfControl() const {
  LOGFONTW font{};
  HFONT handle = manager_ ? manager_->GetFont(fontId_) : nullptr;
  if (!handle) handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  GetObjectW(handle, sizeof(font), &font);
  return font;
}

COLORREF CRichEditUI::EngineTextColor() const {
  // A disabled control uses the manager's default disabled colour. Without a manager it keeps its
  // own colour.
  const DWORD argb = IsEnabled() || !manager_ ? textColor_ : manager_->GetDefaultDisabledColor();
  COLORREF color = ToColorRef(argb);
  // Black pixels stay transparent on a layered window: keep the text just off black.
  if (manager_ && manager_->IsLayered() && color == RGB(0, 0, 0)) color = RGB(0, 0, 1);
  return color;
}

void CRichEditUI::ApplyTextColor() {
  if (host_) host_->SetTextColor(EngineTextColor());
}

// Captures every stored setting at once for CTxtWinHost::Create, using the same scroll-bit mask as
// SetWinStyleBit.
TextHostSettings CRichEditUI::MakeSettings() const {
  TextHostSettings settings;
  settings.font = FontOfControl();
  settings.textColor = EngineTextColor();
  settings.alignment = ParagraphAlignment(align_);
  settings.rich = rich_;
  settings.multiLine = IsMultiLine();
  settings.readOnly = readOnly_;
  settings.password = password_;
  settings.transparent = transparent_;
  settings.passwordChar = passwordChar_;
  settings.scrollBars = style_ & (ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL);
  settings.maxLength = maxChars_;
  return settings;
}

// May run more than once: the filter is added once, the engine is created once, and if creation
// fails a later DoInit tries again.
void CRichEditUI::DoInit() {
  if (!manager_) return;
  if (!filterAdded_) filterAdded_ = manager_->AddMessageFilter(this);
  if (host_) return;
  host_ = CTxtWinHost::Create(*this, MakeSettings(), text_);
  if (!host_) return;  // without an engine the control only shows its images
  // A zero options value clears the engine's language options.
  host_->Send(EM_SETLANGOPTIONS, 0, 0);
  // ENM_CHANGE is what lets EN_CHANGE reach HostNotify and become the "textchanged" notification.
  host_->Send(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_DROPFILES | ENM_LINK);
  host_->SetClientRect(GetTextRect());
  // On a layered window the control blinks the caret itself (see HandleTimer and PaintCaret).
  // caretTimerStarted_ records whether the timer could be set.
  if (manager_->IsLayered()) caretTimerStarted_ = SetTimer(kCaretTimerId, GetCaretBlinkTime());
  if (!IsEnabled()) ApplyTextColor();
}

void CRichEditUI::SetEnabled(bool enabled) {
  CContainerUI::SetEnabled(enabled);
  // Re-applies the text colour after the base class changes the state, since EngineTextColor
  // depends on IsEnabled.
  ApplyTextColor();
}

void CRichEditUI::SetPos(RECT rect, bool invalidate) {
  CContainerUI::SetPos(rect, invalidate);
  // Keeps the engine's client rect matched to the text rect whenever the control moves or resizes.
  if (host_) host_->SetClientRect(GetTextRect());
}

bool CRichEditUI::CanUndo() const { return TxSendMessage(EM_CANUNDO) != 0; }
bool CRichEditUI::CanRedo() const { return TxSendMessage(EM_CANREDO) != 0; }

// The selection is empty when cpMin equals cpMax. Without an engine the range stays zeroed, so the
// result is false.
bool CRichEditUI::HasSelection() const {
  CHARRANGE range{};
  TxSendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return range.cpMax != range.cpMin;
}

// Does nothing without an engine.
void CRichEditUI::Execute(EditCommand command) {
  if (!host_) return;
  switch (command) {
    case EditCommand::Undo:
      host_->Send(EM_UNDO);
      break;
    case EditCommand::Redo:
      host_->Send(EM_REDO);
      break;
    case EditCommand::Cut:
      host_->Send(WM_CUT);
      // OleFlushClipboard renders the engine's clipboard data object and releases it, so the data
      // stays on the clipboard on its own.
      OleFlushClipboard();
      break;
    case EditCommand::Copy:
      host_->Send(WM_COPY);
      OleFlushClipboard();
      break;
    case EditCommand::Paste:
      // A plain-text field takes the clipboard's text: the engine would
      // prefer its own rich-text format, which a plain-text engine refuses.
      if (rich_) {
        host_->Send(WM_PASTE);
      } else {
        const std::wstring text = ClipboardText(manager_ ? manager_->GetPaintWindow() : nullptr);
        // EM_REPLACESEL with TRUE makes the insertion undoable. An empty clipboard changes
        // nothing.
        if (!text.empty()) host_->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
      }
      break;
    case EditCommand::Clear:
      host_->Send(WM_CLEAR);
      break;
    case EditCommand::SelectAll:
      // The range 0 to -1 selects all the text.
      host_->Send(EM_SETSEL, 0, -1);
      break;
    case EditCommand::None:
      break;
  }
}

// Returns whether the menu was handled. An lParam of (-1,-1) means the menu was opened from the
// keyboard.
bool CRichEditUI::ShowContextMenu(LPARAM lParam) {
  if (!wantMenu_ || !manager_) return false;
  const HWND window = manager_->GetPaintWindow();
  POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  POINT client = screen;
  if (screen.x == -1 && screen.y == -1) {
    // From the keyboard: at the caret of the focused field.
    if (!IsFocused() || !host_) return false;
    const RECT caret = host_->CaretRect();
    client = POINT{caret.left, caret.bottom};
    screen = client;
    ClientToScreen(window, &screen);
  } else {
    ScreenToClient(window, &client);
    // A mouse-opened menu is shown only when this control is the one under the point.
    if (manager_->FindControl(client) != this) return false;
  }
  // The items reflect the current undo/redo state, read-only flag and selection. Whatever the menu
  // action returns is executed.
  const auto items = EditMenuItems(CanUndo(), CanRedo(), readOnly_, HasSelection());
  Execute(CurrentEditMenuAction()(window, screen, items));
  return true;
}

void CRichEditUI::HandleEvent(TEventUI& event) {
  const bool mouseEvent = event.type > UIEVENT__MOUSEBEGIN && event.type < UIEVENT__MOUSEEND;
  // With the mouse disabled, mouse events go to the parent, or to the base class when there is no
  // parent.
  if (mouseEvent && !IsMouseEnabled()) {
    if (parent_) {
      parent_->Event(event);
    } else {
      CContainerUI::HandleEvent(event);
    }
    return;
  }
  // The engine gets input only when it exists and the control is enabled.
  const bool engine = host_ && IsEnabled();
  switch (event.type) {
    case UIEVENT_SETCURSOR:
      // Inside the text rect the engine sets the cursor; elsewhere the base class handles the
      // event.
      if (engine && IsInTextRect(event.mousePoint)) {
        const RECT client = host_->ClientRect();
        host_->Services()->OnTxSetCursor(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &client,
                                         event.mousePoint.x, event.mousePoint.y);
        return;
      }
      break;
    case UIEVENT_SETFOCUS:
      CContainerUI::HandleEvent(event);
      if (host_) {
        host_->OnSetFocus();
        // With autoSelectAll_ set, every focus gain selects the whole text.
        if (autoSelectAll_) host_->Send(EM_SETSEL, 0, -1);
      }
      // The caret starts in its visible phase on focus and is hidden on focus loss.
      caretBlinkOn_ = true;
      return;
    case UIEVENT_KILLFOCUS:
      if (host_) host_->OnKillFocus();
      caretBlinkOn_ = false;
      CContainerUI::HandleEvent(event);
      return;
    case UIEVENT_TIMER:
      HandleTimer(event);
      return;
    case UIEVENT_MOUSEENTER:
      hot_ = true;
      Invalidate();
      break;
    case UIEVENT_MOUSELEAVE:
      hot_ = false;
      Invalidate();
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
    case UIEVENT_RBUTTONDOWN:
      // Button presses are always consumed here, and passed on only when they fall inside the text
      // rect.
      if (engine && IsInTextRect(event.mousePoint)) {
        const UINT message = event.type == UIEVENT_BUTTONDOWN  ? WM_LBUTTONDOWN
                             : event.type == UIEVENT_DBLCLICK ? WM_LBUTTONDBLCLK
                                                               : WM_RBUTTONDOWN;
        host_->Send(message, event.wParam, event.lParam);
      }
      return;
    case UIEVENT_BUTTONUP:
    case UIEVENT_RBUTTONUP:
      // engineCapture_ (set by HostSetCapture) keeps a drag-selection running after the pointer
      // leaves the text rect.
      if (engine && (engineCapture_ || IsInTextRect(event.mousePoint)))
        host_->Send(event.type == UIEVENT_BUTTONUP ? WM_LBUTTONUP : WM_RBUTTONUP, event.wParam, event.lParam);
      return;
    case UIEVENT_MOUSEMOVE:
      if (engine && (engineCapture_ || IsInTextRect(event.mousePoint)))
        host_->Send(WM_MOUSEMOVE, event.wParam, event.lParam);
      break;
    case UIEVENT_SCROLLWHEEL:
      // Only the wheel delta in the high word is kept. The event then goes on to the base class as
      // well.
      if (engine && IsMultiLine()) host_->Send(WM_MOUSEWHEEL, MAKEWPARAM(0, HIWORD(event.wParam)), event.lParam);
      break;
    case UIEVENT_KEYDOWN:
    case UIEVENT_CHAR:
      return;  // the message filter gave keys to the engine already
    default:
      break;
  }
  CContainerUI::HandleEvent(event);
}

void CRichEditUI::HandleTimer(TEventUI& event) {
  // The caret timer flips the blink phase only while this control is focused and the paint window
  // has system focus, and repaints just the clipped caret rect.
  if (event.wParam == kCaretTimerId) {
    if (IsFocused() && manager_ && ::GetFocus() == manager_->GetPaintWindow()) {
      caretBlinkOn_ = !caretBlinkOn_;
      const RECT caret = CaretRectClipped();
      if (!IsRectEmpty(&caret)) manager_->Invalidate(caret);
    }
    return;
  }
  // Other timers belong to the base class or to the engine, which set them through HostSetTimer,
  // so both see them.
  CContainerUI::HandleEvent(event);  // "timer"
  if (host_) host_->Send(WM_TIMER, event.wParam, event.lParam);
}

// Runs as the manager's message filter before control dispatch. `handled` tells the manager
// whether to stop there.
LRESULT CRichEditUI::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = false;
  if (!host_ || !manager_ || !IsVisible() || !IsEnabled()) return 0;
  if (message == WM_CONTEXTMENU) {
    handled = ShowContextMenu(lParam);
    return 0;
  }
  if (!IsFocused()) return 0;
  switch (message) {
    case WM_KEYDOWN: {
      if (wParam == VK_TAB) return 0;  // the manager moves the focus; the engine never sees Tab
      // When ReturnGoesToEngine says no, Return becomes a "return" notification, and
      // swallowReturnChar_ makes the following WM_CHAR be dropped.
      if (wParam == VK_RETURN &&
          !ReturnGoesToEngine(wantReturn_, wantCtrlReturn_, GetKeyState(VK_CONTROL) < 0)) {
        swallowReturnChar_ = true;
        handled = true;
        manager_->SendNotify(this, L"return");
        return 0;
      }
      // Every other key is reported as "keydown" before it is handled.
      if (wParam != VK_RETURN) manager_->SendNotify(this, L"keydown", wParam, lParam);
      handled = true;
      const bool ctrl = GetKeyState(VK_CONTROL) < 0;
      const bool shift = GetKeyState(VK_SHIFT) < 0;
      // A plain-text field pastes through Execute, which inserts the clipboard's text, for both
      // Ctrl+V and Shift+Insert.
      if (!rich_ && ((ctrl && wParam == 'V') || (shift && wParam == VK_INSERT))) {
        Execute(EditCommand::Paste);
        return 0;
      }
      // Ctrl+C and Ctrl+Insert copy; Ctrl+X and Shift+Delete cut. A rich field's Shift+Insert
      // falls through to the engine.
      if ((ctrl && (wParam == 'C' || wParam == 'X' || wParam == VK_INSERT)) || (shift && wParam == VK_DELETE)) {
        Execute(wParam == 'C' || wParam == VK_INSERT ? EditCommand::Copy : EditCommand::Cut);
        return 0;
      }
      return host_ ? host_->Send(message, wParam, lParam) : 0;
    }
    case WM_CHAR:
      handled = true;
      // A tab character is dropped, matching the Tab key kept away from the engine above.
      if (wParam == L'\t') return 0;
      if (wParam == L'\r' || wParam == L'\n') {
        // std::exchange clears the flag, so only the one character that follows a swallowed Return
        // is dropped.
        if (std::exchange(swallowReturnChar_, false)) return 0;
      }
      return host_->Send(message, wParam, lParam);
    case WM_KEYUP:
      // Forwarded to the engine but left unhandled, so other handlers still see it.
      host_->Send(message, wParam, lParam);
      return 0;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_CHAR:
    case WM_IME_REQUEST: {
      HRESULT status = S_FALSE;
      const LRESULT result = host_->Send(message, wParam, lParam, &status);
      // An IME message counts as handled only when the engine reports S_OK.
      handled = status == S_OK;
      return result;
    }
    default:
      return 0;
  }
}

void CRichEditUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  // A value that the manager knows as a style goes to the base class, whatever the attribute name.
  if (manager_ && manager_->GetStyle(value)) {
    CContainerUI::SetAttribute(name, value);
    return;
  }
  // Names not in the table fall through to the base class.
  if (ApplyFromTable(std::span<const RichEditAttributes::Setter>(RichEditAttributes::kTable), *this, name, value))
    return;
  CContainerUI::SetAttribute(name, value);
}

void CRichEditUI::PaintStatusImage(HDC dc) {
  // Priority is disabled, then focused, then hot. Normal is used when the chosen descriptor is
  // empty or fails to draw.
  std::wstring_view chosen;
  if (!IsEnabled()) {
    chosen = disabledImage_;
  } else if (IsFocused()) {
    chosen = focusedImage_;
  } else if (hot_) {
    chosen = hotImage_;
  }
  if (!chosen.empty() && DrawImage(dc, chosen)) return;
  if (!normalImage_.empty()) DrawImage(dc, normalImage_);
}

void CRichEditUI::PaintText(HDC dc) {
  // The tip text is painted first so the engine's text draws over it.
  PaintTipValue(dc);
  if (!host_) return;
  const RECT text = GetTextRect();
  RECT area{};
  // The engine draws only where the text rect meets the area being painted, clipped to it.
  if (IntersectRect(&area, &text, &PaintRect())) {
    CRenderClip clip;
    CRenderClip::GenerateClip(dc, area, clip);
    host_->Draw(dc, area);
    if (enabledAlpha_) FixTextAlpha(dc);
  }
  PaintCaret(dc);
}

void CRichEditUI::PaintTipValue(HDC dc) {
  // Shown only when there is no text (the engine's length, or text_ without an engine), and while
  // focused only if focusShowsTipValue_.
  if (tipValue_.empty() || (IsFocused() && !focusShowsTipValue_)) return;
  if (host_ ? host_->Send(WM_GETTEXTLENGTH) != 0 : !text_.empty()) return;
  RECT padding = tipValuePadding_;
  if (manager_) padding = manager_->ScaleRect(padding);
  RECT rect{itemRect_.left + padding.left, itemRect_.top + padding.top, itemRect_.right - padding.right,
            itemRect_.bottom - padding.bottom};
  UINT style = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (tipValueAlign_ == EditTextAlign::Center) style |= DT_CENTER;
  if (tipValueAlign_ == EditTextAlign::Right) style |= DT_RIGHT;
  if (tipValueEndEllipsis_) style |= DT_END_ELLIPSIS;
  CRenderEngine::DrawText(dc, manager_, rect, tipValue_, tipValueColor_, fontId_, style);
}

// Clips the engine's caret to the control and to each ancestor's rect. Any empty step gives an
// empty RECT.
RECT CRichEditUI::CaretRectClipped() const {
  if (!host_) return RECT{};
  RECT caret = host_->CaretRect();
  if (!IntersectRect(&caret, &caret, &itemRect_)) return RECT{};
  for (CControlUI* ancestor = parent_; ancestor; ancestor = ancestor->GetParent()) {
    if (!IntersectRect(&caret, &caret, &ancestor->GetPos())) return RECT{};
  }
  return caret;
}

void CRichEditUI::PaintCaret(HDC dc) {
  // Drawn only on layered windows, while focused and in the visible blink phase. PaintText has
  // already returned when host_ is null.
  if (!host_->IsCaretShown() || !manager_->IsLayered() || !IsFocused() || !caretBlinkOn_) return;
  const RECT caret = CaretRectClipped();
  RECT visible{};
  if (!IntersectRect(&visible, &caret, &PaintRect())) return;
  // The text colour with alpha forced to opaque: 0x00336699 becomes 0xFF336699. Otherwise opaque
  // black is used.
  const DWORD color = caretFollowsTextColor_ ? (textColor_ | 0xFF000000) : 0xFF000000;
  CRenderEngine::DrawColor(dc, visible, color);
}

void CRichEditUI::FixTextAlpha(HDC dc) {
  const COffscreenSurface& surface = manager_->GetOffscreenSurface();
  // Works only when painting into the manager's offscreen surface with pixel access.
  if (dc != surface.Dc() || !surface.Pixels()) return;
  RECT area{};
  const RECT bounds{0, 0, surface.Width(), surface.Height()};
  const RECT text = GetTextRect();
  if (!IntersectRect(&area, &text, &bounds)) return;
  // GdiFlush finishes pending GDI drawing before the pixels are read.
  GdiFlush();
  // The top-left pixel of the text area supplies the base alpha.
  const std::uint32_t first = surface.Row(area.top)[area.left];
  const std::uint32_t firstAlpha = first >> 24;
  for (int y = area.top; y < area.bottom; ++y) {
    std::uint32_t* row = surface.Row(y);
    for (int x = area.left; x < area.right; ++x) {
      const std::uint32_t pixel = row[x];
      // Only pixels with zero alpha and a non-black colour change. Each gets the larger of the
      // base alpha and its strongest channel: with a base of 0, 0x00204060 becomes 0x60204060.
      if ((pixel & 0xFF000000) != 0 || (pixel & 0x00FFFFFF) == 0) continue;
      const std::uint32_t strongest = std::max({(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF});
      row[x] = pixel | (std::max(firstAlpha, strongest) << 24);
    }
  }
}

// ITxtHostSite

HWND CRichEditUI::HostWindow() const { return manager_ ? manager_->GetPaintWindow() : nullptr; }

// True only with a manager whose window is layered.
bool CRichEditUI::IsHostLayered() const { return manager_ && manager_->IsLayered(); }

// The engine's rect is clipped to the control and its ancestors. Nothing is invalidated when the
// control is hidden or the rect falls outside them.
void CRichEditUI::HostInvalidate(const RECT& rect) {
  if (!manager_ || !IsVisible()) return;
  RECT area{};
  if (!IntersectRect(&area, &rect, &itemRect_)) return;
  for (CControlUI* ancestor = parent_; ancestor; ancestor = ancestor->GetParent()) {
    if (!IntersectRect(&area, &area, &ancestor->GetPos())) return;
  }
  manager_->Invalidate(area);
}

bool CRichEditUI::HostSetTimer(UINT id, UINT elapse) {
  // Without a manager no timer can run, and the engine is told so.
  if (!manager_) return false;
  // A running timer of that id keeps running; the engine asked for it again.
  if (SetTimer(id, elapse)) return true;
  KillTimer(id);
  return SetTimer(id, elapse);
}

void CRichEditUI::HostKillTimer(UINT id) { KillTimer(id); }

void CRichEditUI::HostSetCapture(bool capture) {
  // engineCapture_ is updated even without a manager, so event routing follows the engine's
  // request.
  engineCapture_ = capture;
  if (!manager_) return;
  if (capture) {
    manager_->SetCapture();
  } else {
    manager_->ReleaseCapture();
  }
}

void CRichEditUI::HostSetFocus() { SetFocus(); }

HRESULT CRichEditUI::HostNotify(DWORD code, void* data) {
  // EN_CHANGE becomes "textchanged". Any other code is sent to the paint window as WM_NOTIFY with
  // idFrom 0.
  if (!manager_) return S_OK;
  if (code == EN_CHANGE) {
    manager_->SendNotify(this, L"textchanged");
    return S_OK;
  }
  // The rich-edit notifications (0x0700 and up) carry an NMHDR the host fills.
  NMHDR local{};
  // Codes below EN_MSGFILTER, or calls without data, use a local header instead.
  NMHDR* header = code >= EN_MSGFILTER && data ? static_cast<NMHDR*>(data) : &local;
  header->hwndFrom = manager_->GetPaintWindow();
  header->idFrom = 0;
  header->code = code;
  ::SendMessageW(manager_->GetPaintWindow(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(header));
  return S_OK;
}

}  // namespace DuiLib
