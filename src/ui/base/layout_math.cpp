/*
 * Layout arithmetic with no platform calls. It parses float-align keywords into bits, places
 * floating children, and computes linear layouts. The linear layout is one algorithm along x.
 * MeasureFixedWidths totals the widths that children settle on and counts those that share the
 * leftover width. LayoutAlongX then walks the children again, gives each adjustable child its
 * share and places every child on the cross axis. LayoutVertical transposes its input, runs the
 * same code, and transposes the rectangles and needed size back.
 */
#include "ui/base/layout_math.h"

#include <algorithm>

namespace DuiLib {

// Tokens are split on commas and spaces and applied left to right, so later ones override earlier
// ones on the same axis. Unknown tokens are ignored. Example: "right,bottom" sets kFloatAlignRight
// | kFloatAlignBottom.
unsigned ApplyFloatAlign(unsigned bits, std::wstring_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == L',' || text[at] == L' ')) ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] != L',' && text[at] != L' ') ++at;
    const std::wstring_view token = text.substr(start, at - start);
    if (token == L"nullptr") {
      bits = 0;
    } else if (token == L"left") {
      // Left and top only clear their axis bits, so "left,top" can leave no bits set.
      // FloatPosition then uses percent placement instead of alignment.
      bits &= ~static_cast<unsigned>(kFloatAlignHorizontal);
    } else if (token == L"center") {
      bits = (bits & ~static_cast<unsigned>(kFloatAlignHorizontal)) | kFloatAlignCenter;
    } else if (token == L"right") {
      bits = (bits & ~static_cast<unsigned>(kFloatAlignHorizontal)) | kFloatAlignRight;
    } else if (token == L"top") {
      bits &= ~static_cast<unsigned>(kFloatAlignVertical);
    } else if (token == L"vcenter") {
      bits = (bits & ~static_cast<unsigned>(kFloatAlignVertical)) | kFloatAlignVCenter;
    } else if (token == L"bottom") {
      bits = (bits & ~static_cast<unsigned>(kFloatAlignVertical)) | kFloatAlignBottom;
    }
  }
  return bits;
}

namespace {

// The layouts are one algorithm along a main axis; the vertical one runs the
// horizontal code on transposed geometry.
IntRect Transpose(const IntRect& r) { return IntRect{r.top, r.left, r.bottom, r.right}; }
IntSize Transpose(IntSize s) { return IntSize{s.cy, s.cx}; }
// Padding is transposed as a rectangle, and each width bound swaps with its height bound.
LayoutChild Transpose(const LayoutChild& c) {
  LayoutChild t;
  t.padding = Transpose(c.padding);
  t.fixedWidth = c.fixedHeight;
  t.fixedHeight = c.fixedWidth;
  t.minWidth = c.minHeight;
  t.maxWidth = c.maxHeight;
  t.minHeight = c.minWidth;
  t.maxHeight = c.maxWidth;
  return t;
}

// What the first pass along x finds: how many children share the free
// width, the width the others take (gaps included) and the height needed.
struct FixedWidths {
  int adjustable = 0;
  int fixedTotal = 0;
  int neededHeight = 0;
};

FixedWidths MeasureFixedWidths(const LinearLayoutInput& in, const std::vector<LayoutChild>& children,
                               const EstimateFn& estimate) {
  const int availableWidth = in.available.cx;
  const int availableHeight = in.available.cy;
  FixedWidths found;
  int count = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const LayoutChild& c = children[i];
    // A child without a fixed width offers its maximum. An estimate width of 0 marks the child as
    // one that shares the leftover width.
    const int cx = c.fixedWidth != 0 ? c.fixedWidth : c.maxWidth;
    const int cy = c.fixedHeight != 0 ? c.fixedHeight : c.maxHeight;
    IntSize size = estimate(i, IntSize{std::min(cx, availableWidth),
                                       std::min(cy, availableHeight - c.padding.top - c.padding.bottom)});
    if (size.cx == 0) {
      ++found.adjustable;
    } else {
      size.cx = Clamp(size.cx, c.minWidth, c.maxWidth);
    }
    // Adjustable children add only their padding here, because their width is still 0.
    found.fixedTotal += size.cx + c.padding.left + c.padding.right;
    size.cy = Clamp(size.cy, c.minHeight, c.maxHeight);
    found.neededHeight = std::max(found.neededHeight, size.cy + c.padding.top + c.padding.bottom);
    ++count;
  }
  // Gaps sit between children, hence count - 1. The empty case never reaches here, because
  // LayoutAlongX returns first.
  found.fixedTotal += (count - 1) * in.childPadding;
  return found;
}

// The child's top for its cross-axis alignment, before scrolling.
int CrossAxisTop(const LinearLayoutInput& in, const LayoutChild& c, int height) {
  switch (in.crossAlign) {
    case CrossAlign::Center:
      // Centring uses the content's midpoint and ignores padding: a content of 0..100 and height
      // 30 give top 35.
      return (in.content.top + in.content.bottom) / 2 - height / 2;
    case CrossAlign::End:
      return in.content.bottom - c.padding.bottom - height;
    case CrossAlign::Start:
      break;
  }
  return in.content.top + c.padding.top;
}

// Main axis = x. `balance`: the remainder of the even share goes one pixel
// at a time to the first adjustable children.
LinearLayoutResult LayoutAlongX(const LinearLayoutInput& in, const std::vector<LayoutChild>& children,
                                const EstimateFn& estimate, bool balance) {
  LinearLayoutResult out;
  out.rects.resize(children.size());
  if (children.empty()) return out;
  const int availableWidth = in.available.cx;
  const int availableHeight = in.available.cy;
  const int gap = in.childPadding;
  const auto [adjustable, fixedTotal, neededHeight] = MeasureFixedWidths(in, children, estimate);

  int expand = 0;
  int remainder = 0;
  if (adjustable > 0) {
    // Example: 100 free pixels, no fixed widths and 3 adjustable children give an even share of 33
    // with remainder 1. A negative leftover gives a share of 0 and no remainder.
    expand = std::max(0, (availableWidth - fixedTotal) / adjustable);
    remainder = availableWidth - fixedTotal > 0 ? (availableWidth - fixedTotal) % adjustable : 0;
  }

  // Positions start at the content's left edge, shifted back by the horizontal scroll.
  int x = in.content.left - in.scrollOffset.cx;
  int remaining = availableWidth;
  int fixedRemaining = fixedTotal;
  int adjustableSeen = 0;
  int neededWidth = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const LayoutChild& c = children[i];
    const int cx = c.fixedWidth != 0 ? c.fixedWidth : c.maxWidth;
    const int cy = c.fixedHeight != 0 ? c.fixedHeight : c.maxHeight;
    // `remaining` is the width still free from this child on. `fixedRemaining` is what the
    // children after this one still need, gaps included.
    remaining -= c.padding.left;
    fixedRemaining -= c.padding.left + c.padding.right;
    if (i > 0) fixedRemaining -= gap;
    IntSize size = estimate(i, IntSize{std::min(cx, remaining),
                                       std::min(cy, availableHeight - c.padding.top - c.padding.bottom)});
    if (size.cx != 0) {
      size.cx = Clamp(size.cx, c.minWidth, c.maxWidth);
      fixedRemaining -= size.cx;
    } else {
      ++adjustableSeen;
      size.cx = expand;
      if (balance && remainder > 0) {
        ++size.cx;
        --remainder;
      }
      // The last adjustable child takes whatever the later fixed children leave, so no rounding
      // pixel is lost. With shares of 33 out of 100 and balance on, the children get 34, 33 and
      // 33. With balance off, they get 33, 33 and 34.
      if (adjustableSeen == adjustable) size.cx = std::max(0, remaining - fixedRemaining - c.padding.right);
      size.cx = Clamp(size.cx, c.minWidth, c.maxWidth);
    }
    // An estimate height of 0 fills the content height minus padding. The height is then capped at
    // the fixed or maximum height and clamped.
    int height = size.cy > 0 ? size.cy : in.content.Height() - c.padding.top - c.padding.bottom;
    height = std::min(height, cy);
    height = Clamp(height, c.minHeight, c.maxHeight);

    IntRect rect;
    rect.left = x + c.padding.left;
    rect.right = rect.left + size.cx;
    rect.top = CrossAxisTop(in, c, height) - in.scrollOffset.cy;
    rect.bottom = rect.top + height;
    out.rects[i] = rect;

    x += size.cx + c.padding.left + c.padding.right + gap;
    // The needed width counts gaps only between children. The needed height comes from the
    // measuring pass.
    neededWidth += size.cx + c.padding.left + c.padding.right + (i > 0 ? gap : 0);
    remaining -= size.cx + c.padding.right + gap;
  }
  out.needed = IntSize{neededWidth, neededHeight};
  return out;
}

}  // namespace

LinearLayoutResult LayoutHorizontal(const LinearLayoutInput& input, const std::vector<LayoutChild>& children,
                                    const EstimateFn& estimate) {
  return LayoutAlongX(input, children, estimate, input.expandBalance);
}

LinearLayoutResult LayoutVertical(const LinearLayoutInput& input, const std::vector<LayoutChild>& children,
                                  const EstimateFn& estimate) {
  LinearLayoutInput t = input;
  t.content = Transpose(input.content);
  t.available = Transpose(input.available);
  t.scrollOffset = Transpose(input.scrollOffset);
  std::vector<LayoutChild> transposed;
  transposed.reserve(children.size());
  for (const LayoutChild& c : children) transposed.push_back(Transpose(c));
  // The caller's estimate sees real widths and heights. Its input and its answer are transposed
  // around it.
  const EstimateFn swapped = [&](std::size_t i, IntSize available) {
    return Transpose(estimate(i, Transpose(available)));
  };
  // Balance is always off vertically, so the remainder pixels all go to the last adjustable child.
  LinearLayoutResult result = LayoutAlongX(t, transposed, swapped, false);
  for (IntRect& r : result.rects) r = Transpose(r);
  result.needed = Transpose(result.needed);
  return result;
}

IntRect FloatPosition(const IntRect& container, unsigned alignBits, const FloatPercent& percent, IntSize fixedXY,
                      IntSize fixedSize) {
  const int width = container.Width();
  const int height = container.Height();
  IntRect rect;
  // An axis keeps fixedXY as its offset unless centre/right or vcenter/bottom is set. Example:
  // width 200, size 50 and centre give x 75.
  if (alignBits != 0) {
    int x = fixedXY.cx;
    int y = fixedXY.cy;
    if (alignBits & kFloatAlignCenter) {
      x = (width - fixedSize.cx) / 2;
    } else if (alignBits & kFloatAlignRight) {
      x = width - fixedSize.cx;
    }
    if (alignBits & kFloatAlignVCenter) {
      y = (height - fixedSize.cy) / 2;
    } else if (alignBits & kFloatAlignBottom) {
      y = height - fixedSize.cy;
    }
    rect.left = container.left + x;
    rect.top = container.top + y;
    rect.right = rect.left + fixedSize.cx;
    rect.bottom = rect.top + fixedSize.cy;
    return rect;
  }
  // Each edge sits at its percentage of the container, truncated, plus the fixedXY offset. Right
  // and bottom also add the fixed size: width 200, left and right at 0.5 and size 40 give 100..140
  // from the container's left.
  rect.left = container.left + static_cast<int>(width * percent.left) + fixedXY.cx;
  rect.top = container.top + static_cast<int>(height * percent.top) + fixedXY.cy;
  rect.right = container.left + static_cast<int>(width * percent.right) + fixedSize.cx + fixedXY.cx;
  rect.bottom = container.top + static_cast<int>(height * percent.bottom) + fixedSize.cy + fixedXY.cy;
  return rect;
}

}  // namespace DuiLib
