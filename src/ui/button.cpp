/*
 * Implements a clickable label with hot, pushed, focused and disabled looks. Skin attributes reach
 * fields through the ButtonAttributes table, and anything it does not apply goes to the label.
 * HandleEvent moves the UISTATE bits in state_ and sends notifications, and a release inside the
 * control ends in ActivateButton, which notifies and may select a page of a bound tab layout.
 * Painting reads the same bits, refreshed by UpdatePaintState, to choose background colour, image
 * or sprite cell, fore image, text colour and font.
 */
#include "ui/button.h"

#include <cstdio>

#include "ui/base/attribute_table.h"
#include "ui/container.h"
#include "ui/render/image_types.h"
#include "ui/paint_manager.h"
#include "ui/render.h"

namespace DuiLib {

struct ButtonAttributes {
  // Setters templated on a pointer to member, so one instance per field fills the table; those
  // that change the look invalidate so the new value gets painted.
  template <std::wstring CButtonUI::*Field>
  static void Image(CButtonUI& b, std::wstring_view v) {
    b.*Field = v;
    b.Invalidate();
  }
  template <DWORD CButtonUI::*Field>
  static void Color(CButtonUI& b, std::wstring_view v) {
    b.*Field = ParseColor(v);
    b.Invalidate();
  }
  template <int CButtonUI::*Field>
  static void Font(CButtonUI& b, std::wstring_view v) {
    b.*Field = ParseInt(v);
    b.Invalidate();
  }
  template <int Index>
  static void Switch(CButtonUI& b, std::wstring_view v) {
    b.switchRes_[Index] = v;
  }
  static constexpr AttributeSetter<CButtonUI> kTable[] = {
      {L"normalimage", Image<&CButtonUI::normalImage_>},
      {L"hotimage", Image<&CButtonUI::hotImage_>},
      {L"pushedimage", Image<&CButtonUI::pushedImage_>},
      {L"focusedimage", Image<&CButtonUI::focusedImage_>},
      {L"disabledimage", Image<&CButtonUI::disabledImage_>},
      {L"hotforeimage", Image<&CButtonUI::hotForeImage_>},
      {L"pushedforeimage", Image<&CButtonUI::pushedForeImage_>},
      {L"stateimage", Image<&CButtonUI::stateImage_>},
      {L"statecount", [](CButtonUI& b, std::wstring_view v) { b.stateCount_ = ParseInt(v); b.Invalidate(); }},
      {L"bindtabindex", [](CButtonUI& b, std::wstring_view v) { b.bindTabIndex_ = ParseInt(v); }},
      {L"bindtablayoutname", [](CButtonUI& b, std::wstring_view v) { b.bindTabLayoutName_ = v; }},
      {L"hotbkcolor", Color<&CButtonUI::hotBkColor_>},
      {L"pushedbkcolor", Color<&CButtonUI::pushedBkColor_>},
      {L"disabledbkcolor", Color<&CButtonUI::disabledBkColor_>},
      {L"hottextcolor", Color<&CButtonUI::hotTextColor_>},
      {L"pushedtextcolor", Color<&CButtonUI::pushedTextColor_>},
      {L"focusedtextcolor", Color<&CButtonUI::focusedTextColor_>},
      {L"hotfont", Font<&CButtonUI::hotFont_>},
      {L"pushedfont", Font<&CButtonUI::pushedFont_>},
      {L"focuedfont", Font<&CButtonUI::focusedFont_>},  // the skin's spelling
      {L"KeyboardActive", [](CButtonUI& b, std::wstring_view v) { b.keyboardActive_ = ParseBool(v); }},
      {L"NormalImageSwitchRes", Switch<0>},
      {L"HotImageSwitchRes", Switch<1>},
      {L"PushedImageSwitchRes", Switch<2>},
      {L"DisabledImageSwitchRes", Switch<3>},
      {L"HotTextColorSwitchRes", Switch<4>},
      {L"PushedTextColorSwitchRes", Switch<5>},
      {L"HotForeImageSwitchRes", Switch<6>},
      {L"PushedForeImageSwitchRes", Switch<7>},
  };
};

CButtonUI::CButtonUI() { textStyle_ = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

std::wstring_view CButtonUI::GetClassName() const { return L"ButtonUI"; }

void* CButtonUI::FindInterface(std::wstring_view name) {
  if (name == L"Button") return this;
  return CLabelUI::FindInterface(name);
}

UINT CButtonUI::GetControlFlags() const {
  // Tab stop only while keyboard-enabled, and the cursor flag only while enabled.
  return (IsKeyboardEnabled() ? UINT(UIFLAG_TABSTOP) : 0u) | (IsEnabled() ? UINT(UIFLAG_SETCURSOR) : 0u);
}

bool CButtonUI::Activate() { return ActivateButton(false); }

bool CButtonUI::ActivateButton(bool right) {
  // The label's Activate decides whether activation is allowed; when it refuses, no click is sent
  // and no tab page changes.
  if (!CLabelUI::Activate()) return false;
  if (manager_) manager_->SendNotify(this, right ? L"rclick" : L"click");
  if (manager_ && !bindTabLayoutName_.empty()) {
    CControlUI* found = manager_->FindControl(bindTabLayoutName_);
    // The found control is treated as a tab layout only when it answers the "TabLayout" interface,
    // so a binding that names another kind of control does nothing.
    if (auto* tab = found ? static_cast<CTabLayoutUI*>(found->FindInterface(L"TabLayout")) : nullptr)
      tab->SelectItem(bindTabIndex_, true);
  }
  return true;
}

void CButtonUI::SetEnabled(bool enabled) {
  CLabelUI::SetEnabled(enabled);
  // A disabled button drops every state bit, so it does not keep a hot or pushed look when enabled
  // again.
  if (!IsEnabled()) state_ = 0;
}

void CButtonUI::HandleEvent(TEventUI& event) {
  // With mouse input off, mouse events go to the parent (or to the label when there is none),
  // making the button transparent to the mouse.
  if (!IsMouseEnabled() && event.type > UIEVENT__MOUSEBEGIN && event.type < UIEVENT__MOUSEEND) {
    if (parent_) parent_->HandleEvent(event);
    else CLabelUI::HandleEvent(event);
    return;
  }
  const bool inside = PtInRect(&itemRect_, event.mousePoint) != FALSE;
  switch (event.type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      Invalidate();
      break;
    case UIEVENT_KEYDOWN:
      // Space or Return activates only with keyboardActive_ set; returning here keeps the key from
      // the label's handler.
      if (IsEnabled() && IsKeyboardEnabled() && keyboardActive_ && (event.key == VK_SPACE || event.key == VK_RETURN)) {
        Activate();
        if (manager_) manager_->SendNotify(this, L"keydown", event.wParam, event.lParam);
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
    case UIEVENT_RBUTTONDOWN:
      if (inside && IsEnabled()) {
        // Captured records that the press began on this button; the move and release cases below
        // act only while it is set.
        state_ |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
        const wchar_t* type = event.type == UIEVENT_BUTTONDOWN ? L"buttondown"
                              : event.type == UIEVENT_DBLCLICK ? L"dbclick"
                                                               : L"rbuttondown";
        if (manager_) manager_->SendNotify(this, type);
      }
      // Returns even for a press outside or on a disabled button, so the label never sees these
      // events.
      return;
    case UIEVENT_MOUSEMOVE:
      if (state_ & UISTATE_CAPTURED) {
        // Dragging out clears the pushed look and dragging back sets it again, while capture stays
        // until release.
        state_ = inside ? state_ | UISTATE_PUSHED : state_ & ~UISTATE_PUSHED;
        Invalidate();
        if (manager_) manager_->SendNotify(this, L"mousemove");
      }
      return;
    case UIEVENT_BUTTONUP:
    case UIEVENT_RBUTTONUP:
      if (state_ & UISTATE_CAPTURED) {
        // Both bits are cleared before activating, so click handlers see an unpressed button; a
        // release outside ends the press with no click.
        state_ &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        const bool right = event.type == UIEVENT_RBUTTONUP;
        if (manager_) manager_->SendNotify(this, right ? L"rbuttonup" : L"buttonup");
        if (inside) right ? ActivateButton(true) : Activate();
      }
      return;
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed() && manager_) manager_->SendNotify(this, L"menu", event.wParam, event.lParam);
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        state_ |= UISTATE_HOT;
        Invalidate();
        if (manager_) manager_->SendNotify(this, L"mouseenter", event.wParam, event.lParam);
      }
      break;
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled()) {
        state_ &= ~UISTATE_HOT;
        Invalidate();
        if (manager_) manager_->SendNotify(this, L"mouseleave");
      }
      break;
    default:
      break;
  }
  CLabelUI::HandleEvent(event);
}

void CButtonUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  // A value that NamesStyle accepts, or one that ApplyFromTable does not take, goes on to
  // CLabelUI::SetAttribute.
  if (NamesStyle(value) ||
      !ApplyFromTable<CButtonUI>(ButtonAttributes::kTable, *this, name, value))
    CLabelUI::SetAttribute(name, value);
}

void CButtonUI::SetNormalImage(std::wstring_view d) {
  normalImage_ = d;
  Invalidate();
}
void CButtonUI::SetHotImage(std::wstring_view d) {
  hotImage_ = d;
  Invalidate();
}
void CButtonUI::SetPushedImage(std::wstring_view d) {
  pushedImage_ = d;
  Invalidate();
}
void CButtonUI::SetFocusedImage(std::wstring_view d) {
  focusedImage_ = d;
  Invalidate();
}
void CButtonUI::SetDisabledImage(std::wstring_view d) {
  disabledImage_ = d;
  Invalidate();
}
void CButtonUI::SetHotTextColor(DWORD c) {
  hotTextColor_ = c;
  Invalidate();
}
void CButtonUI::SetPushedTextColor(DWORD c) {
  pushedTextColor_ = c;
  Invalidate();
}
void CButtonUI::SetFocusedTextColor(DWORD c) {
  focusedTextColor_ = c;
  Invalidate();
}
void CButtonUI::SetHotFont(int id) {
  hotFont_ = id;
  Invalidate();
}
void CButtonUI::SetPushedFont(int id) {
  pushedFont_ = id;
  Invalidate();
}
void CButtonUI::SetFocusedFont(int id) {
  focusedFont_ = id;
  Invalidate();
}
void CButtonUI::BindTabLayout(std::wstring_view layoutName, int index) {
  bindTabLayoutName_ = layoutName;
  bindTabIndex_ = index;
}

void CButtonUI::UpdatePaintState() {
  // Focus and disabled bits are derived from the control at paint time rather than kept up by
  // events.
  state_ = IsFocused() ? state_ | UISTATE_FOCUSED : state_ & ~UISTATE_FOCUSED;
  state_ = !IsEnabled() ? state_ | UISTATE_DISABLED : state_ & ~UISTATE_DISABLED;
  if (manager_ && manager_->GetPaintWindow() && !IsWindowEnabled(manager_->GetPaintWindow()))
    state_ &= UISTATE_DISABLED;
}

void CButtonUI::PaintBkColor(HDC dc) {
  DWORD color = 0;
  // Priority is disabled, then pushed, then hot; a colour of 0 counts as unset and falls back to
  // the label's background.
  if (state_ & UISTATE_DISABLED) color = disabledBkColor_;
  else if (state_ & UISTATE_PUSHED) color = pushedBkColor_;
  else if (state_ & UISTATE_HOT) color = hotBkColor_;
  if (color != 0) {
    CRenderEngine::DrawColor(dc, itemRect_, GetAdjustColor(color));
    return;
  }
  CLabelUI::PaintBkColor(dc);
}

bool CButtonUI::DrawStateImage(HDC dc, std::wstring_view image, std::wstring_view sprite, int spriteCount) {
  if (!image.empty() && DrawImage(dc, image)) return true;
  // A plain image wins when it draws; otherwise the sprite is cut into spriteCount equal cells
  // laid side by side.
  if (sprite.empty() || spriteCount <= 0 || !manager_) return false;
  // The sprite's cells in order: normal, hot, pushed, focused, disabled.
  int cell = 0;
  // Disabled outranks pushed, pushed outranks hot, hot outranks focused; a cell beyond the
  // sprite's count falls back to cell 0.
  if (state_ & UISTATE_DISABLED) cell = 4;
  else if (state_ & UISTATE_PUSHED) cell = 2;
  else if (state_ & UISTATE_HOT) cell = 1;
  else if (state_ & UISTATE_FOCUSED) cell = 3;
  if (cell >= spriteCount) cell = 0;
  const ImageDescriptor* descriptor = manager_->GetDrawInfo(sprite, {});
  const ImageEntry* entry = descriptor ? manager_->GetImageEx(descriptor->imageName, descriptor->resourceType,
                                                              descriptor->mask, descriptor->hsl)
                                       : nullptr;
  if (!entry) return false;
  // The cell in image pixels; a DPI variant's source is scaled again when parsed.
  int width = entry->width / spriteCount, height = entry->height;
  int left = width * cell;
  // A DPI variant's source rect is scaled again when the modifier is parsed, so the cell is
  // unscaled here to avoid scaling it twice.
  if (descriptor->dpiVariant) {
    left = manager_->Unscale(left);
    width = manager_->Unscale(width);
    height = manager_->Unscale(height);
  }
  wchar_t modifier[96];
  std::swprintf(modifier, 96, L"source='%d,0,%d,%d'", left, left + width, height);
  return DrawImage(dc, sprite, modifier);
}

void CButtonUI::PaintStatusImage(HDC dc) {
  // Refreshes the focus and disabled bits that the image choice below reads.
  UpdatePaintState();
  std::wstring_view chosen;
  if (state_ & UISTATE_DISABLED) chosen = disabledImage_;
  else if (state_ & UISTATE_PUSHED) chosen = pushedImage_;
  else if (state_ & UISTATE_HOT) chosen = hotImage_;
  else if (state_ & UISTATE_FOCUSED) chosen = focusedImage_;
  // A state image that fails to draw falls through to the normal image, and the sprite is used
  // only when no normal image is set.
  if (!chosen.empty() && DrawImage(dc, chosen)) return;
  if (!normalImage_.empty()) {
    DrawImage(dc, normalImage_);
    return;
  }
  DrawStateImage(dc, {}, stateImage_, stateCount_);
}

void CButtonUI::PaintForeImage(HDC dc) {
  // Pushed wins over hot; when neither draws, the label's fore image is painted.
  if ((state_ & UISTATE_PUSHED) && !pushedForeImage_.empty() && DrawImage(dc, pushedForeImage_)) return;
  if ((state_ & UISTATE_HOT) && !hotForeImage_.empty() && DrawImage(dc, hotForeImage_)) return;
  CLabelUI::PaintForeImage(dc);
}

void CButtonUI::PaintText(HDC dc) {
  if (!manager_) return;
  DWORD color = 0;
  // A state's colour or font overrides only when set (colour non-zero, font not -1); otherwise the
  // next state, then the label's own value, is used.
  if ((state_ & UISTATE_PUSHED) && pushedTextColor_ != 0) color = pushedTextColor_;
  else if ((state_ & UISTATE_HOT) && hotTextColor_ != 0) color = hotTextColor_;
  else if ((state_ & UISTATE_FOCUSED) && focusedTextColor_ != 0) color = focusedTextColor_;
  else color = EffectiveTextColor();
  int font = font_;
  if ((state_ & UISTATE_PUSHED) && pushedFont_ != -1) font = pushedFont_;
  else if ((state_ & UISTATE_HOT) && hotFont_ != -1) font = hotFont_;
  else if ((state_ & UISTATE_FOCUSED) && focusedFont_ != -1) font = focusedFont_;
  // A button scales its text padding whatever DPITextPadding says.
  DrawLabelText(dc, manager_->ScaleRect(textPadding_), color, font);
}

}  // namespace DuiLib
