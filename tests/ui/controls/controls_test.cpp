// The basic controls in a real window: attributes, the progress fill,
// buttons and options under the real mouse, check boxes, label sizes, text
// colours and the text renderer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/handles.h"
#include "core/system_dll.h"
#include "image_skin.h"
#include "test_host.h"
#include "ui/button.h"
#include "ui/container.h"
#include "ui/label.h"
#include "ui/option.h"
#include "ui/progress.h"
#include "ui/render.h"
#include "ui/render/render_gdiplus.h"
#include "ui/skin/ui_process.h"

namespace DuiLib {
namespace {

using Notes = std::vector<std::wstring>;

// Applies the attributes before adding the control to the root, then returns the raw pointer so
// the test can still reach the control afterwards.
template <class T>
T* Add(CContainerUI* root, std::wstring_view attributes) {
  auto* control = new T;
  control->ApplyAttributeList(attributes);
  root->Add(control);
  return control;
}

// Gives the root an opaque white background, so in pixel checks any pixel no control paints reads
// white.
CContainerUI* WhiteRoot() {
  auto* root = new CContainerUI;
  root->SetBkColor(0xFFFFFFFF);
  return root;
}

// Drops the alpha byte so colours compare without it: 0xFF005AC8 becomes 0x005AC8.
std::uint32_t Rgb(std::uint32_t pixel) { return pixel & 0xFFFFFF; }

// Each control is created by hand and deleted after its checks, since none of them is added to a
// tree.
TEST(BasicControls, ClassAndInterfaceNames) {
  struct Case {
    CControlUI* control;
    const wchar_t* className;
    const wchar_t* interfaceName;
  } cases[] = {{new CLabelUI, L"LabelUI", L"Label"},
               {new CButtonUI, L"ButtonUI", L"Button"},
               {new COptionUI, L"OptionUI", L"Option"},
               {new CCheckBoxUI, L"CheckBoxUI", L"CheckBox"},
               {new CProgressUI, L"ProgressUI", L"Progress"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.control->GetClassName(), c.className);
    EXPECT_EQ(c.control->FindInterface(c.interfaceName), c.control);
    EXPECT_EQ(c.control->FindInterface(L"Label"), c.control);  // every one is a label
    delete c.control;
  }
  // A default progress bar is 12 pixels high and draws its text centred on a single line.
  CProgressUI progress;
  EXPECT_EQ(progress.GetFixedHeight(), 12);
  EXPECT_EQ(progress.GetTextStyle(), UINT(DT_CENTER | DT_SINGLELINE));
}

// Each row starts from a fresh label. The default style is DT_VCENTER | DT_SINGLELINE. valign top
// removes DT_VCENTER. wordbreak drops DT_SINGLELINE and adds DT_EDITCONTROL.
TEST(BasicControls, LabelTextStyleAttributes) {
  struct Case {
    const wchar_t* attributes;
    UINT style;
  } cases[] = {
      {L"", DT_VCENTER | DT_SINGLELINE},
      {L"align=\"center\"", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
      {L"align=\"right\"", DT_RIGHT | DT_VCENTER | DT_SINGLELINE},
      {L"align=\"leftcenter\"", DT_CENTER | DT_VCENTER | DT_SINGLELINE},  // later matches win
      {L"valign=\"top\"", DT_SINGLELINE},
      {L"valign=\"bottom\"", DT_BOTTOM | DT_SINGLELINE},
      {L"wordbreak=\"true\"", DT_VCENTER | DT_WORDBREAK | DT_EDITCONTROL},
      {L"endellipsis=\"true\" noprefix=\"true\"", DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX},
      {L"midellipsis=\"true\"", DT_VCENTER | DT_SINGLELINE | kTextMiddleEllipsis},
  };
  for (const Case& c : cases) {
    CLabelUI label;
    label.ApplyAttributeList(c.attributes);
    EXPECT_EQ(label.GetTextStyle(), c.style) << std::wstring(c.attributes).c_str();
  }
  CButtonUI button;
  // Both the colour forms, 0x and #, are accepted. font="2" comes after focuedfont="3", and
  // GetFont returns 2.
  button.ApplyAttributeList(L"textcolor=\"0xffffffff\" hottextcolor=\"#FF336699\" focuedfont=\"3\" font=\"2\"");
  EXPECT_EQ(button.GetTextColor(), 0xFFFFFFFFu);
  EXPECT_EQ(button.GetHotTextColor(), 0xFF336699u);
  EXPECT_EQ(button.GetFont(), 2);
}

// The bar spans x 10..500 and y 10..26, a 490x16 area. Members are initialised in declaration
// order, so root and bar exist before host. The comma operator runs UseImageSkin() first and then
// passes root, so the images can be found when the host is built.
struct ProgressWindow {
  CContainerUI* root = WhiteRoot();
  CProgressUI* bar = Add<CProgressUI>(root, L"float=\"true\" pos=\"10,10,500,26\" bkimage=\"Image/ProgressBk.png\" "
                                            L"foreimage=\"Image/ProgressFore.png\"");
  kwtest::TestHost host{(kwtest::UseImageSkin(), root), 600, 60};
};

// The expected RGB of the fore image's dark and light halves and of the track, without alpha.
constexpr std::uint32_t kForeDark = 0x005AC8, kForeLight = 0x50AAFF, kTrack = 0xDCDCDC;

// 50 of 100 gives 490 * 50 / 100 = 245 filled pixels. Row 18 is inside the bar. Column 10 + 244 is
// the last filled one and 10 + 245 the first track pixel.
TEST(BasicControls, ProgressFillsItsPart) {
  ProgressWindow w;
  ASSERT_EQ(w.bar->GetMaxValue(), 100);
  w.bar->SetValue(50);
  w.host.Paint();
  EXPECT_EQ(w.bar->GetForeModifier(), L"dest='0,0,245,16'");
  // The fore image (dark left half, light right half) stretched into 245 pixels.
  EXPECT_EQ(Rgb(w.host.Pixel(10 + 5, 18)), kForeDark);
  EXPECT_EQ(Rgb(w.host.Pixel(10 + 200, 18)), kForeLight);
  EXPECT_EQ(Rgb(w.host.Pixel(10 + 244, 18)), kForeLight);
  EXPECT_EQ(Rgb(w.host.Pixel(10 + 245, 18)), kTrack);
  EXPECT_EQ(Rgb(w.host.Pixel(10 + 489, 18)), kTrack);

  // At 0 the fore image gets no width, so the track shows from the bar's left edge.
  w.bar->SetValue(0);
  w.host.Paint();
  EXPECT_EQ(w.bar->GetForeModifier(), L"dest='0,0,0,16'");
  EXPECT_EQ(Rgb(w.host.Pixel(10, 18)), kTrack);
  EXPECT_EQ(Rgb(w.host.Pixel(10 + 5, 18)), kTrack);
}

// Values above max or below min are ignored, so the value stays 40. The value attribute accepts
// 100, which equals max.
TEST(BasicControls, ProgressIgnoresValuesOutOfRange) {
  ProgressWindow w;
  w.bar->SetValue(40);
  for (int value : {150, -1, 101}) {
    w.bar->SetValue(value);
    EXPECT_EQ(w.bar->GetValue(), 40) << value;
  }
  w.bar->SetAttribute(L"value", L"100");
  EXPECT_EQ(w.bar->GetValue(), 100);
}

// Setting max below the current value does not change the value. Painting clamps it to 60 and
// fills all 490 pixels.
TEST(BasicControls, ProgressMaxBelowTheValueDrawsFullAndWritesBack) {
  ProgressWindow w;
  w.bar->SetValue(80);
  w.bar->SetAttribute(L"max", L"60");
  EXPECT_EQ(w.bar->GetValue(), 80);  // stored without a check
  w.host.Paint();
  EXPECT_EQ(w.bar->GetValue(), 60);
  EXPECT_EQ(w.bar->GetForeModifier(), L"dest='0,0,490,16'");
  EXPECT_EQ(Rgb(w.host.Pixel(10 + 489, 18)), kForeLight);
  // min at or above max: max becomes min + 1.
  w.bar->SetAttribute(L"min", L"70");
  // Here min 70 is at or above max 60, so max becomes 71 and the value 60 is raised to min, 70.
  w.host.Paint();
  EXPECT_EQ(w.bar->GetMaxValue(), 71);
  EXPECT_EQ(w.bar->GetValue(), 70);
  // Without stretching, the matching part of the image is shown.
  w.bar->SetAttribute(L"isstretchfore", L"false");
  w.bar->SetAttribute(L"max", L"100");
  w.bar->SetAttribute(L"min", L"0");
  w.bar->SetValue(50);
  w.host.Paint();
  // With stretching off, the source rectangle equals the destination, so the left 245 pixels of
  // the image are shown rather than the whole image squeezed.
  EXPECT_EQ(w.bar->GetForeModifier(), L"dest='0,0,245,16' source='0,0,245,16'");
}

// The points (60, 35) and (60, 85) used below fall inside the button and the option respectively.
struct ButtonWindow {
  CContainerUI* root = WhiteRoot();
  CButtonUI* button = Add<CButtonUI>(root, L"float=\"true\" pos=\"20,20,140,50\" text=\"Button\" bkcolor=\"#FFDDDDDD\"");
  COptionUI* option = Add<COptionUI>(root, L"float=\"true\" pos=\"20,70,140,100\" text=\"Option\" bkcolor=\"#FFDDDDDD\"");
  kwtest::TestHost host{root, 400, 200};
};

// The button is pressed, then the mouse leaves while the button holds capture. Releasing it there
// must end the press without a click.
TEST(BasicControls, ButtonPressedAndReleasedOutsideSendsNoClick) {
  ButtonWindow w;
  w.host.MouseTo(60, 35);
  w.host.MouseDown();
  EXPECT_TRUE(w.button->GetButtonState() & UISTATE_PUSHED);
  w.host.MouseTo(300, 150);
  EXPECT_FALSE(w.button->GetButtonState() & UISTATE_PUSHED);  // follows the mouse while captured
  w.host.MouseUp();
  EXPECT_EQ(w.host.NotesOf(w.button), (Notes{L"buttondown", L"buttonup"}));
  EXPECT_EQ(w.button->GetButtonState() & (UISTATE_PUSHED | UISTATE_CAPTURED), 0u);

  // Clear drops earlier notes, so the click below is judged alone.
  w.host.Clear();
  w.host.Click(60, 35);
  EXPECT_EQ(w.host.NotesOf(w.button), (Notes{L"buttondown", L"buttonup", L"click"}));
  // Buttons always say when the mouse comes and goes.
  EXPECT_NE(std::find(w.host.Notes().begin(), w.host.Notes().end(), L"mouseenter"), w.host.Notes().end());
}

TEST(BasicControls, UngroupedOptionClickedTwiceTogglesBack) {
  ButtonWindow w;
  ASSERT_FALSE(w.option->IsSelected());
  w.host.Click(60, 85);
  EXPECT_TRUE(w.option->IsSelected());
  Sleep(600);  // no double click
  w.host.Click(60, 85);
  // Only click and selectchanged are kept, because mouse notes interleave with them.
  std::vector<std::wstring> clicks;
  for (const std::wstring& n : w.host.NotesOf(w.option))
    if (n == L"click" || n == L"selectchanged") clicks.push_back(n);
  EXPECT_EQ(clicks, (Notes{L"click", L"selectchanged", L"click", L"selectchanged"}));
  EXPECT_FALSE(w.option->IsSelected());
}

// The first two options share group "g". The third has no group and starts selected.
TEST(BasicControls, GroupedOptionsDeselectEachOther) {
  CContainerUI* root = WhiteRoot();
  auto* a = Add<COptionUI>(root, L"float=\"true\" pos=\"0,0,50,20\" group=\"g\"");
  auto* b = Add<COptionUI>(root, L"float=\"true\" pos=\"0,30,50,50\" group=\"g\"");
  auto* loner = Add<COptionUI>(root, L"float=\"true\" pos=\"0,60,50,80\" selected=\"true\"");
  kwtest::TestHost host(root, 100, 100);
  a->Selected(true);
  host.Clear();
  b->Activate();
  // Exactly three notes: b's click, a's deselection, then b's selection.
  ASSERT_EQ(host.Notifications().size(), 3u);
  EXPECT_EQ(host.Notifications()[0].type, L"click");
  EXPECT_EQ(host.Notifications()[1].sender, a);  // the deselected one speaks first
  EXPECT_EQ(host.Notifications()[1].type, L"selectchanged");
  EXPECT_EQ(host.Notifications()[2].sender, b);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_TRUE(loner->IsSelected());  // other groups stay
  // A grouped option stays selected when activated again.
  b->Activate();
  EXPECT_TRUE(b->IsSelected());
  // Without notification.
  host.Clear();
  // The second argument suppresses notes but still deselects the rest of the group.
  a->Selected(true, false);
  EXPECT_TRUE(host.Notes().empty());
  EXPECT_FALSE(b->IsSelected());
}

// The wParam of selectchanged carries the new state: 1 for selected, 0 for cleared.
TEST(BasicControls, CheckBoxSaysItsStateAndChecksItself) {
  CContainerUI* root = WhiteRoot();
  auto* box = Add<CCheckBoxUI>(root, L"float=\"true\" pos=\"0,0,50,20\"");
  auto* automatic = Add<CCheckBoxUI>(root, L"float=\"true\" pos=\"0,30,50,50\" EnableAutoCheck=\"true\"");
  kwtest::TestHost host(root, 100, 100);
  box->Selected(true);
  box->Selected(false);
  ASSERT_EQ(host.NotesOf(box), (Notes{L"selectchanged", L"selectchanged"}));
  EXPECT_EQ(host.Notifications()[0].wParam, 1u);
  EXPECT_EQ(host.Notifications()[1].wParam, 0u);
  host.Clear();
  // The button-down is sent straight to the control. Point (10, 40) lies inside automatic's rect
  // (0..50, 30..50). With EnableAutoCheck the box checks itself and reports selectchanged, then
  // checkclick.
  TEventUI down;
  down.type = UIEVENT_BUTTONDOWN;
  down.mousePoint = POINT{10, 40};
  automatic->Event(down);
  EXPECT_TRUE(automatic->GetCheck());
  EXPECT_EQ(host.NotesOf(automatic), (Notes{L"selectchanged", L"checkclick"}));
}

// The width is the text's width plus the left and right padding, 3 + 5 = 8, and the height stays
// at the fixed 20.
TEST(BasicControls, AutoWidthLabelMeasuresOncePerAvailableSize) {
  CContainerUI* root = WhiteRoot();
  auto* label = Add<CLabelUI>(root, L"autocalcwidth=\"true\" height=\"20\" text=\"Licence agreement\" "
                                    L"textpadding=\"3,0,5,0\"");
  kwtest::TestHost host(root, 300, 40);
  const int count = label->GetTextMeasureCount();
  const SIZE first = label->EstimateSize(SIZE{300, 40});
  const SIZE again = label->EstimateSize(SIZE{300, 40});
  // Building the host may already have measured the text. Either way, asking twice with the same
  // available size measures at most once.
  EXPECT_EQ(label->GetTextMeasureCount(), count + (count == 0 ? 1 : 0));
  EXPECT_EQ(first.cx, again.cx);
  EXPECT_EQ(first.cy, 20);
  RECT measured{0, 0, 9999, 100};
  CRenderEngine::DrawText(host.Manager().GetPaintDC(), &host.Manager(), measured, L"Licence agreement", 0, -1,
                          DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(first.cx, measured.right - measured.left + 8);
  const int before = label->GetTextMeasureCount();
  // A new available size causes one measurement, and so does new text.
  label->EstimateSize(SIZE{200, 40});
  EXPECT_EQ(label->GetTextMeasureCount(), before + 1);
  label->SetText(L"Licence agreement, longer");
  const SIZE longer = label->EstimateSize(SIZE{200, 40});
  EXPECT_EQ(label->GetTextMeasureCount(), before + 2);
  EXPECT_GT(longer.cx, first.cx);
}

// The dark button covers the whole 200x40 window, so any pure white pixel comes from the glyphs.
// More than 40 of them means the text is drawn fully opaque rather than blended.
TEST(BasicControls, WhiteTextIsOpaqueWhite) {
  CContainerUI* root = WhiteRoot();
  auto* button = Add<CButtonUI>(root, L"float=\"true\" pos=\"0,0,200,40\" bkcolor=\"#FF202020\" "
                                      L"textcolor=\"0xffffffff\" text=\"IIIIIIII\" font=\"0\"");
  kwtest::TestHost host(root, 200, 40);
  // Font 0 is replaced after the host exists, so the button is invalidated to repaint with it.
  host.Manager().AddFont(0, L"微软雅黑", 28, true, false, false);
  button->Invalidate();
  host.Paint();
  int white = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) white += Rgb(host.Pixel(x, y)) == 0xFFFFFF;
  EXPECT_GT(white, 40) << "no fully white glyph pixels";
}

// A plain paint must leave the GDI+ text counter unchanged, so text goes through GDI by default.
// After SetUseGdiplusText(true), painting must go through GDI+ and raise the count.
TEST(BasicControls, TextThroughGdiUnlessAsked) {
  CContainerUI* root = WhiteRoot();
  Add<CLabelUI>(root, L"text=\"Text\"");
  kwtest::TestHost host(root, 200, 40);
  const std::size_t before = UiProcess().GdiPlusText().DrawnCount();
  host.Paint();
  EXPECT_EQ(UiProcess().GdiPlusText().DrawnCount(), before);
  host.Manager().SetUseGdiplusText(true);
  host.Manager().SetGdiplusTextRenderingHint(5);
  host.Paint();
  ASSERT_TRUE(UiProcess().GdiPlusText().Loaded());
  EXPECT_GT(UiProcess().GdiPlusText().DrawnCount(), before);
}

}  // namespace
}  // namespace DuiLib
