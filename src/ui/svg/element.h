// The document's elements and their computed style: what loading builds,
// the style code resolves and the renderer walks. Internal to the renderer.
#pragma once
#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "css.h"
#include "geometry.h"
#include "raster.h"
#include "stroke.h"
#include "svg.h"
#include "values.h"

namespace kw::svg {

enum class Tag {
  Unknown, Svg, G, Defs, Use, Symbol, Rect, Circle, Ellipse, Line, Polyline, Polygon, Path,
  LinearGradient, RadialGradient, Stop, ClipPath, Style, A, Switch
};

Tag TagFromName(std::string_view n);
bool IsShape(Tag t);
bool IsGradient(Tag t);

enum Prop {
  kFill, kFillOpacity, kFillRule, kStroke, kStrokeWidth, kStrokeOpacity, kStrokeLinecap,
  kStrokeLinejoin, kStrokeMiterlimit, kStrokeDasharray, kStrokeDashoffset, kColor, kClipRule,
  kClipPath, kDisplay, kVisibility, kOpacity, kStopColor, kStopOpacity, kPropCount
};

// Index of a presentation property by name, or -1.
int PropIndex(std::string_view name);

struct Element final : SelectorSubject {
  Tag tag = Tag::Unknown;
  std::string name;
  Element* parent = nullptr;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<std::unique_ptr<Element>> children;
  std::string id;
  std::vector<std::string> classes;
  std::array<std::string, kPropCount> props;
  std::bitset<kPropCount> has;
  std::string text;

  const std::string* Attr(std::string_view key) const {
    for (const auto& [k, v] : attrs)
      if (k == key) return &v;
    return nullptr;
  }
  const std::string* Href() const {
    const std::string* h = Attr("href");
    return h ? h : Attr("xlink:href");
  }
  const SelectorSubject* ParentSubject() const override { return parent; }
  std::string_view TypeName() const override { return name; }
  std::string_view IdValue() const override { return id; }
  bool HasClass(std::string_view c) const override {
    return std::find(classes.begin(), classes.end(), c) != classes.end();
  }
};

struct Paint {
  enum class Kind { None, Color, CurrentColor, Url } kind = Kind::None;
  Rgba color;
  std::string url;
  Kind fallbackKind = Kind::None;
  Rgba fallback;
  bool hasFallback = false;
};

inline Paint ColorPaint(Rgba c) {
  Paint p;
  p.kind = Paint::Kind::Color;
  p.color = c;
  return p;
}

struct Style {
  Paint fill = ColorPaint({0, 0, 0, 1});
  Paint stroke;
  float fillOpacity = 1, strokeOpacity = 1;
  FillRule fillRule = FillRule::NonZero, clipRule = FillRule::NonZero;
  Length strokeWidth{1, false};
  double miterLimit = 4;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  std::vector<Length> dashes;
  Length dashOffset;
  Rgba color{0, 0, 0, 1};
  bool visible = true;
  // Not inherited.
  bool display = true;
  float opacity = 1;
  std::string clipPath;
  Paint stopColor = ColorPaint({0, 0, 0, 1});
  float stopOpacity = 1;
};

// e's style, inheriting from parent.
Style ComputeStyle(const Element& e, const Style& parent);
Rgba PaintColor(const Paint& p, const Style& st, bool fallback = false);

struct Document::Impl {
  std::unique_ptr<Element> root;
  std::unordered_map<std::string, const Element*> ids;
  double width = 0, height = 0;
  std::optional<ViewBox> viewBox;
  AspectRatio aspect;

  const Element* Find(const std::string& id) const {
    auto it = ids.find(id);
    return it == ids.end() ? nullptr : it->second;
  }
  const Element* FindHref(const Element& e) const {
    const std::string* h = e.Href();
    if (!h || h->size() < 2 || (*h)[0] != '#') return nullptr;
    return Find(h->substr(1));
  }
};

struct Viewport {
  double w = 0, h = 0;
};

double LengthAttr(const Element& e, const char* name, double vpW, double vpH, LengthAxis axis,
                  double fallback);
Matrix TransformAttr(const Element& e, const char* name = "transform");
// The geometry of a shape in its own user space.
Path ShapePath(const Element& e, Viewport vp);
// The viewBox of e fitted into a w x h viewport; updates the viewport that
// percentages refer to.
Matrix FitViewBox(const Element& e, double w, double h, Viewport* inner);

// Draws the document onto canvas through m; throws std::bad_alloc when the
// render goes beyond its memory bounds.
void RenderTree(const Document::Impl& doc, const Matrix& m, Viewport vp, Canvas* canvas);

}  // namespace kw::svg
