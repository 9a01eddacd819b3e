// Loading a document: the element tree, its style sheet cascade and the
// geometry of shapes; rendering it at a size.
#include <algorithm>
#include <cmath>
#include <new>

#include "element.h"
#include "xml.h"

namespace kw::svg {

namespace {

// The depth bound handed to ParseXml. BuildTree and ResolveStyles walk the tree with explicit work
// stacks, so tree depth never grows the call stack in this file.
constexpr int kMaxXmlDepth = 512;

// Converts the XML tree, without recursion.
std::unique_ptr<Element> BuildTree(const XmlElement& xroot, std::vector<const Element*>* styles) {
  auto root = std::make_unique<Element>();
  // Pairs an XML node with the Element to fill. The parent creates and links each child Element in
  // document order before the child's node is processed, so `children` keeps source order even
  // though the stack pops siblings last first.
  std::vector<std::pair<const XmlElement*, Element*>> work{{&xroot, root.get()}};
  while (!work.empty()) {
    auto [x, e] = work.back();
    work.pop_back();
    std::string_view n = x->name;
    // Drops an "svg:" prefix, so svg:rect and rect get the same name and tag.
    if (n.substr(0, 4) == "svg:") n.remove_prefix(4);
    e->name = std::string(n);
    e->tag = TagFromName(n);
    e->attrs = x->attributes;
    e->text = x->text;
    if (const std::string* id = x->Attribute("id")) e->id = *id;
    if (const std::string* cls = x->Attribute("class")) {
      std::string_view s = *cls;
      std::size_t i = 0;
      // Splits on spaces, tabs and line breaks, skipping empty pieces. For "a  b": j=1 gives "a"
      // and i=2; then j=2 gives an empty piece, which is skipped, and i=3; then j=4 gives "b".
      while (i < s.size()) {
        std::size_t j = s.find_first_of(" \t\r\n", i);
        if (j == std::string_view::npos) j = s.size();
        if (j > i) e->classes.emplace_back(s.substr(i, j - i));
        i = j + 1;
      }
    }
    // The pointer stays valid while the tree lives, because each Element is owned through a
    // unique_ptr and never moves.
    if (e->tag == Tag::Style) styles->push_back(e);
    for (const auto& c : x->children) {
      e->children.push_back(std::make_unique<Element>());
      e->children.back()->parent = e;
      work.push_back({c.get(), e->children.back().get()});
    }
  }
  return root;
}

void ResolveStyles(Element* root, const std::vector<Rule>& rules,
                   std::unordered_map<std::string, const Element*>* ids) {
  std::vector<Element*> work{root};
  std::vector<const Rule*> matched;
  while (!work.empty()) {
    Element* e = work.back();
    work.pop_back();
    // emplace keeps whichever element with this id is visited first. Later elements with the same
    // id do not replace it.
    if (!e->id.empty()) ids->emplace(e->id, e);
    // Presentation attributes are written first, so any matching CSS rule and then the style
    // attribute can override them.
    for (const auto& [k, v] : e->attrs) {
      int p = PropIndex(k);
      if (p >= 0) {
        e->props[p] = v;
        e->has.set(p);
      }
    }
    matched.clear();
    for (const Rule& r : rules)
      if (Matches(r.selector, *e)) matched.push_back(&r);
    // Sorts by ascending specificity, with stable source order among equals. Later, more specific
    // rules are applied last, so their values win.
    std::stable_sort(matched.begin(), matched.end(), [](const Rule* a, const Rule* b) {
      return a->selector.specificity != b->selector.specificity
                 ? a->selector.specificity < b->selector.specificity
                 : a->order < b->order;
    });
    auto apply = [&](const std::vector<Declaration>& decls) {
      for (const Declaration& d : decls) {
        int p = PropIndex(d.name);
        if (p >= 0) {
          e->props[p] = d.value;
          e->has.set(p);
        }
      }
    };
    for (const Rule* r : matched) apply(r->declarations);
    // Inline declarations are applied after every matched rule, so they override the style sheet.
    if (const std::string* style = e->Attr("style")) apply(ParseDeclarations(*style));
    for (auto& c : e->children) work.push_back(c.get());
  }
}

}  // namespace

// An exact, case-sensitive comparison against each known name. Any other name gives Tag::Unknown.
Tag TagFromName(std::string_view n) {
  static const std::pair<const char*, Tag> kTags[] = {
      {"svg", Tag::Svg},           {"g", Tag::G},
      {"defs", Tag::Defs},         {"use", Tag::Use},
      {"symbol", Tag::Symbol},     {"rect", Tag::Rect},
      {"circle", Tag::Circle},     {"ellipse", Tag::Ellipse},
      {"line", Tag::Line},         {"polyline", Tag::Polyline},
      {"polygon", Tag::Polygon},   {"path", Tag::Path},
      {"linearGradient", Tag::LinearGradient}, {"radialGradient", Tag::RadialGradient},
      {"stop", Tag::Stop},         {"clipPath", Tag::ClipPath},
      {"style", Tag::Style},       {"a", Tag::A},
      {"switch", Tag::Switch}};
  for (const auto& [name, tag] : kTags)
    if (n == name) return tag;
  return Tag::Unknown;
}

bool IsShape(Tag t) {
  return t == Tag::Rect || t == Tag::Circle || t == Tag::Ellipse || t == Tag::Line ||
         t == Tag::Polyline || t == Tag::Polygon || t == Tag::Path;
}
bool IsGradient(Tag t) { return t == Tag::LinearGradient || t == Tag::RadialGradient; }

double LengthAttr(const Element& e, const char* name, double vpW, double vpH, LengthAxis axis,
                  double fallback) {
  const std::string* v = e.Attr(name);
  if (!v) return fallback;
  auto l = ParseLength(*v);
  return l ? l->Resolve(vpW, vpH, axis) : fallback;
}

Matrix TransformAttr(const Element& e, const char* name) {
  const std::string* v = e.Attr(name);
  if (!v) return {};
  auto m = ParseTransform(*v);
  return m ? *m : Matrix{};
}

// The geometry of a shape in its own user space.
Path ShapePath(const Element& e, Viewport vp) {
  Path p;
  auto L = [&](const char* n, LengthAxis a, double def = 0) {
    return LengthAttr(e, n, vp.w, vp.h, a, def);
  };
  switch (e.tag) {
    case Tag::Rect: {
      double x = L("x", LengthAxis::X), y = L("y", LengthAxis::Y);
      double w = L("width", LengthAxis::X), h = L("height", LengthAxis::Y);
      // `!(w > 0)` also rejects NaN. A rect with a zero, negative or unparsable size adds no
      // geometry.
      if (!(w > 0) || !(h > 0)) break;
      // A value of -1 marks a missing or unparsable radius, and one given radius supplies the
      // other. Each radius is then clamped to half its side. Example: w=10, h=4, rx=3 and no ry
      // gives ry=3, which is clamped to 2. With neither radius given, both clamp to 0.
      double rx = L("rx", LengthAxis::X, -1), ry = L("ry", LengthAxis::Y, -1);
      if (rx < 0 && ry >= 0) rx = ry;
      if (ry < 0 && rx >= 0) ry = rx;
      rx = std::clamp(rx, 0.0, w / 2);
      ry = std::clamp(ry, 0.0, h / 2);
      p.AddRoundRect(x, y, w, h, rx, ry);
      break;
    }
    case Tag::Circle: {
      double r = L("r", LengthAxis::Other);
      if (r > 0) p.AddEllipse(L("cx", LengthAxis::X), L("cy", LengthAxis::Y), r, r);
      break;
    }
    case Tag::Ellipse: {
      double rx = L("rx", LengthAxis::X, -1), ry = L("ry", LengthAxis::Y, -1);
      // If only one radius is given, it is used for both. If neither is given, both stay -1 and
      // the test below adds nothing.
      if (rx < 0) rx = ry;
      if (ry < 0) ry = rx;
      if (rx > 0 && ry > 0) p.AddEllipse(L("cx", LengthAxis::X), L("cy", LengthAxis::Y), rx, ry);
      break;
    }
    case Tag::Line:
      p.MoveTo({L("x1", LengthAxis::X), L("y1", LengthAxis::Y)});
      p.LineTo({L("x2", LengthAxis::X), L("y2", LengthAxis::Y)});
      break;
    case Tag::Polyline:
    case Tag::Polygon: {
      const std::string* pts = e.Attr("points");
      if (!pts) break;
      std::vector<double> v = ParseNumberList(*pts);
      // Numbers are read in pairs, and an odd trailing number is ignored. A Polygon is closed only
      // when at least one pair produced a point.
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        if (i == 0) p.MoveTo({v[0], v[1]});
        else p.LineTo({v[i], v[i + 1]});
      }
      if (e.tag == Tag::Polygon && !p.Empty()) p.Close();
      break;
    }
    case Tag::Path:
      if (const std::string* d = e.Attr("d")) p = ParsePathData(d->data(), d->data() + d->size());
      break;
    default:
      break;
  }
  return p;
}

// The viewBox of e fitted into a w x h viewport; updates the viewport that
// percentages refer to.
Matrix FitViewBox(const Element& e, double w, double h, Viewport* inner) {
  *inner = {w, h};
  // Without a usable viewBox, the viewport stays w x h and the identity matrix is returned.
  const std::string* vbText = e.Attr("viewBox");
  if (!vbText) return {};
  auto vb = ParseViewBox(*vbText);
  if (!vb || vb->w <= 0 || vb->h <= 0) return {};
  const std::string* ar = e.Attr("preserveAspectRatio");
  *inner = {vb->w, vb->h};
  return ViewBoxTransform(*vb, ParseAspectRatio(ar ? *ar : ""), w, h);
}

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::~Document() = default;

std::unique_ptr<Document> Document::LoadFromData(const char* data, std::size_t size) {
  // A null pointer is accepted only with size 0, and is then parsed as empty text.
  if (!data && size) return nullptr;
  auto xml = ParseXml(std::string_view(data ? data : "", size), kMaxXmlDepth);
  if (!xml) return nullptr;
  std::string_view rootName = xml->name;
  // Only an svg root, with or without the prefix, makes a document.
  if (rootName != "svg" && rootName != "svg:svg") return nullptr;
  auto impl = std::make_unique<Impl>();
  std::vector<const Element*> styleElements;
  impl->root = BuildTree(*xml, &styleElements);
  // The XML tree is released here because the Elements hold their own copies of its names,
  // attributes and text.
  xml.reset();
  std::vector<Rule> rules;
  for (const Element* s : styleElements) {
    const std::string* type = s->Attr("type");
    // A style element whose type is missing, empty or text/css is read as CSS. Any other type is
    // skipped.
    if (type && !type->empty() && Trim(*type) != "text/css") continue;
    ParseStyleSheet(s->text, &rules);
  }
  ResolveStyles(impl->root.get(), rules, &impl->ids);
  const Element& root = *impl->root;
  if (const std::string* vb = root.Attr("viewBox")) impl->viewBox = ParseViewBox(*vb);
  if (const std::string* ar = root.Attr("preserveAspectRatio"))
    impl->aspect = ParseAspectRatio(*ar);
  // An absolute length is used as given, with negatives raised to 0. A percentage scales the
  // viewBox side, and a missing value takes the whole side. Without a viewBox, a missing value
  // gives 100 and a percentage gives 0. Example: width="50%" with a viewBox width of 200 gives
  // 100.
  auto dimension = [&](const char* name, double fromViewBox) {
    const std::string* v = root.Attr(name);
    auto l = v ? ParseLength(*v) : std::nullopt;
    if (l && !l->percent) return std::max(0.0, l->value);
    if (impl->viewBox) return fromViewBox * (l ? l->value / 100 : 1.0);
    return l ? 0.0 : 100.0;
  };
  impl->width = dimension("width", impl->viewBox ? impl->viewBox->w : 0);
  impl->height = dimension("height", impl->viewBox ? impl->viewBox->h : 0);
  return std::unique_ptr<Document>(new Document(std::move(impl)));
}

double Document::Width() const { return impl_->width; }
double Document::Height() const { return impl_->height; }

Bitmap Document::RenderScaled(double scale) const {
  // The size is truncated to whole units, scaled, then truncated again. A result below 1 or above
  // kMaxPixels becomes 0, which Render turns into an empty bitmap. Example: a width of 24.7 at
  // scale 1.5 gives trunc(24 * 1.5) = 36.
  auto size = [&](double d) {
    double v = std::trunc(std::trunc(d) * scale);
    return v >= 1 && v <= kMaxPixels ? static_cast<int>(v) : 0;
  };
  return Render(size(impl_->width), size(impl_->height));
}

Bitmap Document::Render(int width, int height) const {
  Bitmap bmp;
  // The product is taken in long long, so width * height cannot overflow int before it is compared
  // with the limit.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) return bmp;
  Canvas canvas(width, height);
  const Impl& d = *impl_;
  if (d.width > 0 && d.height > 0) {
    // Scales document units to pixels. A viewBox adds its own fit into the document size, applied
    // before this scaling.
    Matrix m = Matrix::Scaling(width / d.width, height / d.height);
    Viewport vp{d.width, d.height};
    if (d.viewBox && d.viewBox->w > 0 && d.viewBox->h > 0) {
      m = m.Then(ViewBoxTransform(*d.viewBox, d.aspect, d.width, d.height));
      vp = {d.viewBox->w, d.viewBox->h};
    }
    // A viewBox with a zero side draws nothing, but the result is still a blank bitmap of the
    // requested size.
    if (!(d.viewBox && (d.viewBox->w == 0 || d.viewBox->h == 0))) {
      try {
        RenderTree(d, m, vp, &canvas);
      } catch (const std::bad_alloc&) {
        return bmp;
      }
    }
  }
  bmp.width = width;
  bmp.height = height;
  // Four bytes per pixel, filled from the canvas in RGBA order.
  bmp.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  canvas.ToStraightRgba(bmp.rgba.data());
  return bmp;
}

}  // namespace kw::svg
