// Presentation properties: parsing their values and the inherited cascade.
#include <algorithm>

#include "element.h"

namespace kw::svg {

namespace {

// PropIndex hands out positions in this table and ApplyProperty reads them as the k-constants, so
// the order of these names and those constants must agree.
constexpr const char* kPropNames[kPropCount] = {
    "fill", "fill-opacity", "fill-rule", "stroke", "stroke-width", "stroke-opacity",
    "stroke-linecap", "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray",
    "stroke-dashoffset", "color", "clip-rule", "clip-path", "display", "visibility", "opacity",
    "stop-color", "stop-opacity"};

}  // namespace

// Exact, case-sensitive linear search over the kPropCount names, so "Fill" or an unlisted name
// such as "marker" gives -1.
int PropIndex(std::string_view name) {
  for (int i = 0; i < kPropCount; ++i)
    if (name == kPropNames[i]) return i;
  return -1;
}

namespace {

// "url(#id)" (quotes allowed) at the start of s: the id, and where the text goes on.
std::optional<std::string> ParseUrlRef(std::string_view s, std::string_view* rest) {
  // Example: "url('#g1') red" gives "g1" with rest "red", while "url(g1)" gives nullopt because
  // the id lacks '#'.
  if (s.substr(0, 4) != "url(") return std::nullopt;
  // The first ')' ends the reference.
  std::size_t close = s.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view ref = Trim(s.substr(4, close - 4));
  if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'')) ref = ref.substr(1, ref.size() - 2);
  if (ref.empty() || ref[0] != '#') return std::nullopt;
  // The rest is optional; clip-path passes null and ignores any text after the reference.
  if (rest) *rest = Trim(s.substr(close + 1));
  return std::string(ref.substr(1));
}

std::optional<Paint> ParsePaint(std::string_view s) {
  s = Trim(s);
  Paint p;
  // "none" yields a default-constructed Paint.
  if (s == "none") return p;
  if (s == "currentColor") {
    p.kind = Paint::Kind::CurrentColor;
    return p;
  }
  // A url paint may carry one fallback after the reference. A fallback that is none of the
  // keywords and that ParseColor rejects is dropped without failing the value, which stays a url
  // paint with no fallback.
  if (s.substr(0, 4) == "url(") {
    std::string_view rest;
    auto id = ParseUrlRef(s, &rest);
    // A "url(" prefix with no valid "#id" rejects the whole value, so ApplyProperty keeps the
    // previous paint.
    if (!id) return std::nullopt;
    p.kind = Paint::Kind::Url;
    p.url = *id;
    if (!rest.empty()) {
      p.hasFallback = true;
      if (rest == "none") {
        p.fallbackKind = Paint::Kind::None;
      } else if (rest == "currentColor") {
        p.fallbackKind = Paint::Kind::CurrentColor;
      } else if (auto c = ParseColor(rest)) {
        p.fallbackKind = Paint::Kind::Color;
        p.fallback = *c;
      } else {
        p.hasFallback = false;
      }
    }
    return p;
  }
  if (auto c = ParseColor(s)) {
    p.kind = Paint::Kind::Color;
    p.color = *c;
    return p;
  }
  // Not a keyword, a url or a colour: nullopt, and the caller keeps the inherited paint.
  return std::nullopt;
}

// Takes a number or a percentage, clamped to [0,1]: "150%" becomes 1.5 and then 1, and "-0.2"
// becomes 0. Unparseable text returns fallback, which callers pass as the current value, so a bad
// value changes nothing.
float ParseOpacity(std::string_view s, float fallback) {
  s = Trim(s);
  bool pct = !s.empty() && s.back() == '%';
  if (pct) s.remove_suffix(1);
  double v;
  if (!ParseNumber(s, &v)) return fallback;
  if (pct) v /= 100;
  return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

// A dash list of non-negative lengths; nullopt when one is not.
std::optional<std::vector<Length>> ParseDashArray(std::string_view v) {
  // Splits on spaces, commas, tabs and line breaks. Adjacent separators make empty pieces that are
  // skipped, so "5, 3" gives two lengths. Empty input gives an empty list.
  std::vector<Length> d;
  std::size_t i = 0;
  while (i < v.size()) {
    std::size_t j = v.find_first_of(" ,\t\r\n", i);
    if (j == std::string_view::npos) j = v.size();
    if (j > i) {
      auto l = ParseLength(v.substr(i, j - i));
      // One negative or unparseable entry rejects the whole list, so the old dashes stay.
      if (!l || l->value < 0) return std::nullopt;
      d.push_back(*l);
    }
    i = j + 1;
  }
  return d;
}

// "inherit": only the properties not inherited by default need the parent's value.
void InheritProperty(Style& st, int prop, const Style& parent) {
  // These five are exactly the fields ComputeStyle resets. Every other field already holds the
  // parent's value because ComputeStyle starts from a copy of parent.
  switch (prop) {
    case kOpacity: st.opacity = parent.opacity; break;
    case kClipPath: st.clipPath = parent.clipPath; break;
    case kDisplay: st.display = parent.display; break;
    case kStopColor: st.stopColor = parent.stopColor; break;
    case kStopOpacity: st.stopOpacity = parent.stopOpacity; break;
    default: break;  // inherited anyway
  }
}

void ApplyStrokeProperty(Style& st, int prop, std::string_view v) {
  switch (prop) {
    case kStrokeWidth:
      // A negative width is ignored; 0 is kept.
      if (auto l = ParseLength(v); l && l->value >= 0) st.strokeWidth = *l;
      break;
    case kStrokeLinecap:
      if (v == "butt") st.cap = LineCap::Butt;
      else if (v == "round") st.cap = LineCap::Round;
      else if (v == "square") st.cap = LineCap::Square;
      break;
    case kStrokeLinejoin:
      // miter-clip and arcs become a plain miter join.
      if (v == "miter" || v == "miter-clip" || v == "arcs") st.join = LineJoin::Miter;
      else if (v == "round") st.join = LineJoin::Round;
      else if (v == "bevel") st.join = LineJoin::Bevel;
      break;
    case kStrokeMiterlimit: {
      double m;
      // A limit below 1 is ignored, keeping the previous one.
      if (ParseNumber(v, &m) && m >= 1) st.miterLimit = m;
      break;
    }
    case kStrokeDasharray: {
      if (v == "none") {
        st.dashes.clear();
        break;
      }
      if (auto d = ParseDashArray(v)) st.dashes = std::move(*d);
      break;
    }
    case kStrokeDashoffset:
      // Unlike the width, a negative offset is accepted.
      if (auto l = ParseLength(v)) st.dashOffset = *l;
      break;
    default: break;
  }
}

void ApplyProperty(Style& st, int prop, std::string_view v, const Style& parent) {
  v = Trim(v);
  // "inherit" is checked before any parsing, so every property accepts it. Only the non-inherited
  // ones change anything.
  if (v == "inherit") {
    InheritProperty(st, prop, parent);
    return;
  }
  switch (prop) {
    case kFill:
      if (auto p = ParsePaint(v)) st.fill = *p;
      break;
    case kStroke:
      if (auto p = ParsePaint(v)) st.stroke = *p;
      break;
    case kStopColor:
      // stop-color takes only a colour or currentColor; url and none leave it unchanged.
      if (auto p = ParsePaint(v); p && p->kind != Paint::Kind::Url && p->kind != Paint::Kind::None)
        st.stopColor = *p;
      break;
    case kFillOpacity: st.fillOpacity = ParseOpacity(v, st.fillOpacity); break;
    case kStrokeOpacity: st.strokeOpacity = ParseOpacity(v, st.strokeOpacity); break;
    case kOpacity: st.opacity = ParseOpacity(v, st.opacity); break;
    case kStopOpacity: st.stopOpacity = ParseOpacity(v, st.stopOpacity); break;
    case kFillRule:
    case kClipRule: {
      // fill-rule and clip-rule share one parse through a reference to the target field; an
      // unknown keyword leaves it unchanged.
      FillRule& r = prop == kFillRule ? st.fillRule : st.clipRule;
      if (v == "nonzero") r = FillRule::NonZero;
      else if (v == "evenodd") r = FillRule::EvenOdd;
      break;
    }
    case kStrokeWidth:
    case kStrokeLinecap:
    case kStrokeLinejoin:
    case kStrokeMiterlimit:
    case kStrokeDasharray:
    case kStrokeDashoffset: ApplyStrokeProperty(st, prop, v); break;
    case kColor:
      // currentColor on color itself leaves the inherited colour in place.
      if (v == "currentColor") break;
      if (auto c = ParseColor(v)) st.color = *c;
      break;
    case kClipPath:
      if (v == "none") {
        st.clipPath.clear();
      } else if (auto id = ParseUrlRef(v, nullptr)) {
        st.clipPath = *id;
      }
      break;
    // Any value other than "none", even an unknown keyword, makes the element displayed.
    case kDisplay: st.display = v != "none"; break;
    case kVisibility:
      if (v == "visible") st.visible = true;
      else if (v == "hidden" || v == "collapse") st.visible = false;
      break;
    default: break;
  }
}

}  // namespace

// Starts from the parent's style and resets the non-inherited properties to their initial values
// before applying the element's declarations. Example: a parent with opacity 0.5 gives a child
// opacity 1 unless the child declares "inherit".
Style ComputeStyle(const Element& e, const Style& parent) {
  Style st = parent;
  st.display = true;
  st.opacity = 1;
  st.clipPath.clear();
  st.stopColor = ColorPaint({0, 0, 0, 1});
  st.stopOpacity = 1;
  // color first: currentColor elsewhere refers to this element's value.
  if (e.has[kColor]) ApplyProperty(st, kColor, e.props[kColor], parent);
  // kColor is skipped so it is not applied twice. Undeclared properties keep the value computed so
  // far.
  for (int i = 0; i < kPropCount; ++i)
    if (i != kColor && e.has[i]) ApplyProperty(st, i, e.props[i], parent);
  return st;
}
// Resolves the paint, or its fallback when fallback is true, by returning the style's color for
// currentColor. For any other kind it returns the stored colour field without checking the kind.
Rgba PaintColor(const Paint& p, const Style& st, bool fallback) {
  Paint::Kind k = fallback ? p.fallbackKind : p.kind;
  if (k == Paint::Kind::CurrentColor) return st.color;
  return fallback ? p.fallback : p.color;
}

}  // namespace kw::svg
