// Rendering the element tree: effects (opacity, clip paths), gradients and
// strokes onto the canvas, within bounds on work and memory.
#include <algorithm>
#include <cmath>
#include <new>

#include "element.h"

namespace kw::svg {

namespace {

// Deepest element nesting that RenderElement, Bounds and BuildClip will follow; anything deeper is
// skipped.
constexpr int kMaxRenderDepth = 256;
// Layers nested at once; past this, WithEffects draws a group straight onto the current canvas
// with its opacity folded into shapeOpacity_.
constexpr int kMaxLayerDepth = 16;
// Bounds on one render, whatever `use` fan-out or nesting a document has:
// element instances, and pixels touched by layers, clip masks and fills.
constexpr long kRenderBudget = 20000;
// Pixel work allowed per canvas pixel; for a 100x100 canvas the constructor gives 256 * 10000 +
// 2^22 = 6,754,304 units.
constexpr long long kPixelWorkPerCanvasPixel = 256;
// Used as-is for fills and clips, and divided by the matrix scale when stroke geometry is built in
// user space.
constexpr double kTolerance = 0.1;      // flattening error in device pixels

// Bytes of layers and clip masks alive at once, counted against
// kMaxEffectBytes while they live. A clip mask beyond it fails the render
// (as running out of memory would); a layer beyond it is not made and the
// group is drawn as when the layer depth is reached.
class EffectCharge {
 public:
  // Throws before adding, so a refused charge leaves the counter unchanged and its destructor
  // never runs; reaching the limit exactly is allowed.
  EffectCharge(long long& live, long long bytes) : live_(live), bytes_(bytes) {
    if (live_ + bytes_ > kMaxEffectBytes) throw std::bad_alloc();
    live_ += bytes_;
  }
  // Gives back exactly what the constructor added; copying is deleted so each charge is released
  // once.
  ~EffectCharge() { live_ -= bytes_; }
  EffectCharge(const EffectCharge&) = delete;
  EffectCharge& operator=(const EffectCharge&) = delete;

 private:
  // Counter owned by the Renderer, which must outlive every charge.
  long long& live_;
  long long bytes_;
};

// Smallest axis-aligned rect holding both; the first call just takes r. Example: {0,0,2,2} united
// with {1,1,3,1} gives x1 = 4, y1 = 2, so {0,0,4,2}.
void Unite(std::optional<Rect>& acc, const Rect& r) {
  if (!acc) {
    acc = r;
    return;
  }
  double x0 = std::min(acc->x, r.x), y0 = std::min(acc->y, r.y);
  double x1 = std::max(acc->x + acc->w, r.x + r.w), y1 = std::max(acc->y + acc->h, r.y + r.h);
  acc = Rect{x0, y0, x1 - x0, y1 - y0};
}

// Offset and colour of each gradient stop.
using GradientStopList = std::vector<std::pair<double, Rgba>>;

// The gradient's colours along t in [0, 1], premultiplied by opacity.
void FillGradientLut(const GradientStopList& stops, float opacity, Shader* sh) {
  // Four floats (r, g, b, a) per entry; stops must not be empty since front() and back() are read,
  // and the only caller passes at least two.
  sh->lut.resize(Shader::kLutSize * 4);
  std::size_t k = 0;
  // t only grows, so k only moves forward and the stop walk is linear overall; afterwards stops[k
  // + 1] is the first stop at or past t, or the last stop.
  for (int i = 0; i < Shader::kLutSize; ++i) {
    double t = static_cast<double>(i) / (Shader::kLutSize - 1);
    while (k + 1 < stops.size() && stops[k + 1].first < t) ++k;
    Rgba c;
    // Before the first stop and after the last one the end colours are padded out.
    if (t <= stops.front().first) {
      c = stops.front().second;
    } else if (t >= stops.back().first) {
      c = stops.back().second;
    } else {
      const auto& [o0, c0] = stops[k];
      const auto& [o1, c1] = stops[k + 1];
      // Equal offsets give f = 1, taking the later colour for a hard edge. Example: stops at 0.2
      // and 0.6 with t = 0.5 give f = 0.3 / 0.4 = 0.75.
      float f = o1 > o0 ? static_cast<float>((t - o0) / (o1 - o0)) : 1.f;
      c = {c0.r + (c1.r - c0.r) * f, c0.g + (c1.g - c0.g) * f, c0.b + (c1.b - c0.b) * f,
           c0.a + (c1.a - c0.a) * f};
    }
    // Premultiplied: stop alpha 0.5 and opacity 0.5 give a = 0.25, and a red channel of 1 becomes
    // 0.25.
    float a = c.a * opacity;
    float* out = &sh->lut[static_cast<std::size_t>(i) * 4];
    out[0] = c.r * a;
    out[1] = c.g * a;
    out[2] = c.b * a;
    out[3] = a;
  }
}

// State for one render: the current canvas (swapped while a layer is drawn), the active clip mask,
// an opacity multiplier, and budgets shared by drawing, bounds and clips.
class Renderer {
 public:
  Renderer(const Document::Impl& doc, Canvas* canvas)
      : doc_(doc), canvas_(canvas), raster_(canvas->width, canvas->height) {
    // Full-canvas rect handed to the rasterizer with every path.
    clipBox_ = {0, 0, static_cast<double>(canvas->width), static_cast<double>(canvas->height)};
    // The work limit grows with canvas area, plus a fixed floor of 2^22 so small canvases still
    // get room.
    pixelWorkLimit_ = kPixelWorkPerCanvasPixel * canvas->width * canvas->height + (1LL << 22);
  }

  void RenderRoot(const Matrix& m, Viewport vp) {
    Style defaults;
    // Starts at depth 0 with isRoot set, so a Switch root draws all its children.
    RenderChildrenOf(*doc_.root, ComputeStyle(*doc_.root, defaults), m, vp, 0, true);
  }

 private:
  // Renders e itself: its transform, opacity and clip are applied here.
  void RenderElement(const Element& e, const Style& parentStyle, const Matrix& parentM,
                     Viewport vp, int depth) {
    // budget_ is only decremented once the depth check passes, and then for every such element
    // even if it is later rejected by tag or display. Once pixelWork_ passes the limit, every
    // later element is dropped.
    if (depth > kMaxRenderDepth || --budget_ < 0 || pixelWork_ > pixelWorkLimit_) return;
    switch (e.tag) {
      case Tag::G:
      case Tag::A:
      case Tag::Switch:
      case Tag::Svg:
      case Tag::Use:
        break;
      default:
        // Other non-shape tags are not drawn here; they are only reached through references.
        if (!IsShape(e.tag)) return;
    }
    Style st = ComputeStyle(e, parentStyle);
    if (!st.display) return;
    // The transform is composed before dispatch, but a nested svg is handed parentM and so does
    // not get e's transform.
    Matrix m = parentM.Then(TransformAttr(e));
    if (e.tag == Tag::Use) {
      RenderUse(e, st, m, vp, depth);
      return;
    }
    if (e.tag == Tag::Svg) {
      RenderNestedSvg(e, st, parentM, vp, depth);
      return;
    }
    RenderChildrenOf(e, st, m, vp, depth, false);
  }

  // Applies opacity and clip of e (style st, matrix m) around drawing its content.
  template <typename Draw>
  void WithEffects(const Element& e, const Style& st, const Matrix& m, Viewport vp, int depth,
                   Draw draw) {
    // Declared before the mask so it is destroyed after it, keeping the charge in force for the
    // mask's whole life.
    std::optional<EffectCharge> clipCharge;
    std::optional<Mask> clip;
    if (!st.clipPath.empty()) {
      const Element* cp = doc_.Find(st.clipPath);
      if (cp && cp->tag == Tag::ClipPath) {
        // Charging first means bad_alloc is thrown before the mask is allocated.
        clipCharge.emplace(liveEffectBytes_, MaskBytes());
        clip.emplace();
        BuildClip(*cp, e, m, vp, depth, &*clip);
      }
    }
    // A layer is used for opacity below 1, or for a clip on a non-shape whose children must be
    // clipped as one image; a shape with a clip at full opacity is clipped directly through
    // clipMask_. No layer is made past the depth or memory limits.
    const bool layer = (st.opacity < 1 || (clip && !IsShape(e.tag))) && layerDepth_ < kMaxLayerDepth &&
                       liveEffectBytes_ + CanvasBytes() <= kMaxEffectBytes;
    if (!layer) {
      const Mask* saved = clipMask_;
      float savedOpacity = shapeOpacity_;
      // Without a layer the new clip is intersected with the current one for the duration of the
      // drawing.
      if (clip) clipMask_ = Combine(clipMask_, &*clip);
      shapeOpacity_ *= st.opacity;  // only without a layer (depth limit reached)
      draw();
      // Restored after drawing so siblings see the outer clip and opacity again.
      clipMask_ = saved;
      shapeOpacity_ = savedOpacity;
      return;
    }
    // A fully transparent layer would composite nothing, so its content is not drawn at all.
    if (st.opacity <= 0) return;
    // Counts the layer's clearing and compositing as two full-canvas passes.
    pixelWork_ += 2LL * canvas_->width * canvas_->height;
    const EffectCharge layerCharge(liveEffectBytes_, CanvasBytes());
    Canvas layerCanvas(canvas_->width, canvas_->height);
    Canvas* savedCanvas = canvas_;
    const Mask* savedClip = clipMask_;
    canvas_ = &layerCanvas;
    // Content draws unclipped inside the layer; the outer clip and e's clip are applied once, at
    // compositing.
    clipMask_ = nullptr;
    ++layerDepth_;
    draw();
    --layerDepth_;
    canvas_ = savedCanvas;
    clipMask_ = savedClip;
    // Combine writes into *clip, so e's mask is narrowed in place by the outer clip.
    const Mask* finalClip = clip ? Combine(clipMask_, &*clip) : clipMask_;
    canvas_->Composite(layerCanvas, finalClip, st.opacity);
  }

  // Intersection of the current clip and a new one, kept alive in a pool.
  const Mask* Combine(const Mask* outer, Mask* inner) {
    // Multiplies inner's alpha by outer's pixel by pixel and shrinks inner's box to the overlap.
    // Inner is changed and returned, so it must outlive its use. Both masks are canvas-sized, so
    // their alpha arrays have equal length. With a null outer, inner is returned unchanged.
    if (outer) {
      for (std::size_t i = 0; i < inner->alpha.size(); ++i) inner->alpha[i] *= outer->alpha[i];
      inner->box.x0 = std::max(inner->box.x0, outer->box.x0);
      inner->box.y0 = std::max(inner->box.y0, outer->box.y0);
      inner->box.x1 = std::min(inner->box.x1, outer->box.x1);
      inner->box.y1 = std::min(inner->box.y1, outer->box.y1);
    }
    return inner;
  }

  void RenderChildrenOf(const Element& e, const Style& st, const Matrix& m, Viewport vp, int depth,
                        bool isRoot) {
    // A shape draws itself; containers draw all children inside one WithEffects call, so opacity
    // and clip apply to the group as a whole.
    if (IsShape(e.tag)) {
      WithEffects(e, st, m, vp, depth, [&] { DrawShape(e, st, m, vp); });
      return;
    }
    WithEffects(e, st, m, vp, depth, [&] {
      // A Switch draws only its first child with a known tag; the root is exempt from this.
      if (!isRoot && e.tag == Tag::Switch) {
        for (const auto& c : e.children)
          if (c->tag != Tag::Unknown) {
            RenderElement(*c, st, m, vp, depth + 1);
            break;
          }
        return;
      }
      for (const auto& c : e.children) RenderElement(*c, st, m, vp, depth + 1);
    });
  }

  void RenderNestedSvg(const Element& e, const Style& st, const Matrix& parentM, Viewport vp,
                       int depth) {
    // x and y default to 0 and width and height default to the viewport; the !(w > 0) test also
    // rejects NaN.
    double x = LengthAttr(e, "x", vp.w, vp.h, LengthAxis::X, 0);
    double y = LengthAttr(e, "y", vp.w, vp.h, LengthAxis::Y, 0);
    double w = LengthAttr(e, "width", vp.w, vp.h, LengthAxis::X, vp.w);
    double h = LengthAttr(e, "height", vp.w, vp.h, LengthAxis::Y, vp.h);
    if (!(w > 0) || !(h > 0)) return;
    Viewport inner;
    // The viewBox fit also fills inner, which the children resolve percentages against.
    Matrix m = parentM.Then(Matrix::Translate(x, y)).Then(FitViewBox(e, w, h, &inner));
    // Same depth, since RenderElement already counted this level.
    RenderChildrenOf(e, st, m, inner, depth, false);
  }

  void RenderUse(const Element& e, const Style& st, const Matrix& m, Viewport vp, int depth) {
    const Element* target = doc_.FindHref(e);
    if (!target) return;
    // A use referencing one of its own ancestors would draw itself without end.
    for (const Element* a = &e; a; a = a->parent)
      if (a == target) return;  // a use inside what it references
    // useStack_ holds the targets of uses being expanded; finding the target there means a
    // reference cycle through other elements.
    if (std::find(useStack_.begin(), useStack_.end(), target) != useStack_.end()) return;
    double x = LengthAttr(e, "x", vp.w, vp.h, LengthAxis::X, 0);
    double y = LengthAttr(e, "y", vp.w, vp.h, LengthAxis::Y, 0);
    // The x and y offset goes inside the use's own transform m.
    Matrix um = m.Then(Matrix::Translate(x, y));
    // Pushed before drawing and popped after, so Bounds calls made while drawing see this target
    // too.
    useStack_.push_back(target);
    // The use's own clip and opacity are applied with m, which does not include the x and y
    // offset.
    WithEffects(e, st, m, vp, depth, [&] {
      if (target->tag == Tag::Symbol || target->tag == Tag::Svg) {
        // -1 marks a width or height not given on the use; the target's own value is then tried,
        // then the viewport. A use without width on a symbol with width 50 gives w = 50.
        double w = LengthAttr(e, "width", vp.w, vp.h, LengthAxis::X, -1);
        double h = LengthAttr(e, "height", vp.w, vp.h, LengthAxis::Y, -1);
        if (w < 0) w = LengthAttr(*target, "width", vp.w, vp.h, LengthAxis::X, vp.w);
        if (h < 0) h = LengthAttr(*target, "height", vp.w, vp.h, LengthAxis::Y, vp.h);
        if (!(w > 0) || !(h > 0)) return;
        // The target's style inherits from the use's style.
        Style ts = ComputeStyle(*target, st);
        if (!ts.display) return;
        Matrix tm = um;
        // Only an svg target adds its own x and y; a symbol's are not read.
        if (target->tag == Tag::Svg)
          tm = tm.Then(Matrix::Translate(LengthAttr(*target, "x", vp.w, vp.h, LengthAxis::X, 0),
                                         LengthAttr(*target, "y", vp.w, vp.h, LengthAxis::Y, 0)));
        Viewport inner;
        tm = tm.Then(FitViewBox(*target, w, h, &inner));
        RenderChildrenOf(*target, ts, tm, inner, depth + 1, false);
      } else {
        // Any other target renders as an ordinary element with the use as its style parent, so its
        // own transform and effects apply.
        RenderElement(*target, st, um, vp, depth + 1);
      }
    });
    useStack_.pop_back();
  }

  // Bounds of an element's geometry in the space its parent's matrix m maps.
  std::optional<Rect> Bounds(const Element& e, const Matrix& m, Viewport vp, int depth) {
    std::optional<Rect> acc;
    // Shares budget_ with rendering; when it is used up, no bounds are returned.
    if (depth > kMaxRenderDepth || --budget_ < 0) return acc;
    Matrix em = m.Then(TransformAttr(e));
    // A shape's path is mapped through em; if Path::Bounds fails, there is no rect.
    if (IsShape(e.tag)) {
      Path p = ShapePath(e, vp);
      p.Transform(em);
      Rect r;
      if (p.Bounds(&r)) acc = r;
    } else if (e.tag == Tag::G || e.tag == Tag::A || e.tag == Tag::Switch) {
      for (const auto& c : e.children)
        if (auto r = Bounds(*c, em, vp, depth + 1)) Unite(acc, *r);
    } else if (e.tag == Tag::Use) {
      const Element* t = doc_.FindHref(e);
      // Same cycle rules as RenderUse: a missing target, a target already on useStack_, or a
      // target that is an ancestor of the use; symbol and svg targets give no bounds.
      bool cyclic = !t || std::find(useStack_.begin(), useStack_.end(), t) != useStack_.end();
      for (const Element* a = &e; a && !cyclic; a = a->parent) cyclic = a == t;
      if (!cyclic && t->tag != Tag::Symbol && t->tag != Tag::Svg) {
        useStack_.push_back(t);
        Matrix um = em.Then(Matrix::Translate(LengthAttr(e, "x", vp.w, vp.h, LengthAxis::X, 0),
                                              LengthAttr(e, "y", vp.w, vp.h, LengthAxis::Y, 0)));
        acc = Bounds(*t, um, vp, depth + 1);
        useStack_.pop_back();
      }
    }
    return acc;
  }

  void BuildClip(const Element& cp, const Element& target, const Matrix& m, Viewport vp,
                 int depth, Mask* out) {
    out->width = canvas_->width;
    out->height = canvas_->height;
    // The mask starts at zero alpha over the whole canvas and is allocated and counted even when
    // limits stop its geometry, so the target is then fully clipped.
    out->alpha.assign(static_cast<std::size_t>(out->width) * out->height, 0.f);
    pixelWork_ += static_cast<long long>(out->width) * out->height;
    out->box = {};
    // Clips nested through clip-path on clip paths build geometry for at most 17 levels; deeper
    // ones stay empty.
    if (depth > kMaxRenderDepth || clipDepth_ > 16) return;
    ++clipDepth_;
    Matrix cm = m.Then(TransformAttr(cp));
    const std::string* units = cp.Attr("clipPathUnits");
    // objectBoundingBox maps the unit square onto the target's bounds: with bounds {10,20,100,50},
    // clip point (0.5, 0.5) lands at (60, 45).
    if (units && Trim(*units) == "objectBoundingBox") {
      auto b = Bounds(target, {}, vp, depth);
      if (!b || b->w <= 0 || b->h <= 0) {
        // Kept balanced on this early return, as on the normal exit.
        --clipDepth_;
        return;
      }
      cm = cm.Then(Matrix{b->w, 0, 0, b->h, b->x, b->y});
    }
    Style base;
    Style cps = ComputeStyle(cp, base);
    // The box starts inverted so the first covered span sets it; if nothing is covered it stays
    // empty and out->box keeps its cleared value.
    Span box{canvas_->width, canvas_->height, 0, 0};
    for (const auto& c : cp.children) {
      const Element* shape = c.get();
      Matrix sm = cm;
      // A use child contributes its target's shape, placed by the use's transform and x and y.
      if (c->tag == Tag::Use) {
        shape = doc_.FindHref(*c);
        if (!shape) continue;
        sm = cm.Then(TransformAttr(*c)).Then(
            Matrix::Translate(LengthAttr(*c, "x", vp.w, vp.h, LengthAxis::X, 0),
                              LengthAttr(*c, "y", vp.w, vp.h, LengthAxis::Y, 0)));
      }
      // Only shapes contribute; containers are not descended into.
      if (!IsShape(shape->tag)) continue;
      // Style chain: clip path, then child (the use if there is one), then the referenced shape.
      Style ss = ComputeStyle(*c, cps);
      if (shape != c.get()) ss = ComputeStyle(*shape, ss);
      if (!ss.display || !ss.visible) continue;
      // Each child is rasterized and swept alone with its own clip rule, so rules never interact
      // between children.
      raster_.AddPath(ShapePath(*shape, vp), sm.Then(TransformAttr(*shape)), kTolerance, &clipBox_);
      // Union with what the clip's earlier children cover.
      pixelWork_ += raster_.Sweep(ss.clipRule, [&](int y, int x0, int x1, const float* cov) {
        float* row = &out->alpha[static_cast<std::size_t>(y) * out->width];
        // Union a + c - a*c: two half-covered passes give 0.75, and the result stays within [0, 1]
        // when both inputs do.
        for (int x = x0; x < x1; ++x) row[x] = row[x] + cov[x] - row[x] * cov[x];
        box.x0 = std::min(box.x0, x0);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x1);
        box.y1 = std::max(box.y1, y + 1);
      });
    }
    if (!box.Empty()) out->box = box;
    // A clip path can itself be clipped.
    if (!cps.clipPath.empty()) {
      const Element* outer = doc_.Find(cps.clipPath);
      // A clip naming itself is skipped; longer cycles are stopped by clipDepth_.
      if (outer && outer->tag == Tag::ClipPath && outer != &cp) {
        // The temporary mask's charge is released when this block ends.
        const EffectCharge moreCharge(liveEffectBytes_, MaskBytes());
        Mask more;
        BuildClip(*outer, target, m, vp, depth + 1, &more);
        // Multiplies out by the outer clip and narrows out's box; the result stays in out.
        Combine(&more, out);
      }
    }
    --clipDepth_;
  }

  // Gradient attribute, following href to the gradients it inherits from.
  const std::string* GradientAttr(const Element& g, const char* name) {
    const Element* e = &g;
    // Follows at most 16 links; the first gradient holding the attribute wins, and a link to a
    // non-gradient ends the search with nothing.
    for (int i = 0; e && i < 16; ++i) {
      if (const std::string* v = e->Attr(name)) return v;
      e = doc_.FindHref(*e);
      if (e && !IsGradient(e->tag)) return nullptr;
    }
    return nullptr;
  }

  const Element* GradientStops(const Element& g) {
    const Element* e = &g;
    // Returns the first gradient in the chain that has a Stop child; stops from different
    // gradients are never merged.
    for (int i = 0; e && i < 16; ++i) {
      for (const auto& c : e->children)
        if (c->tag == Tag::Stop) return e;
      e = doc_.FindHref(*e);
      if (e && !IsGradient(e->tag)) return nullptr;
    }
    return nullptr;
  }

  // False when the paint draws nothing.
  bool MakeShader(const Paint& paint, const Style& st, float opacity, const Matrix& m,
                  const Element& shape, Viewport vp, Shader* sh) {
    Paint::Kind kind = paint.kind;
    // Computed up front; for a url paint it is replaced by the fallback colour when the gradient
    // cannot be used.
    Rgba color = PaintColor(paint, st);
    const Element* g = nullptr;
    if (kind == Paint::Kind::Url) {
      g = doc_.Find(paint.url);
      // A missing or non-gradient reference uses the fallback paint if there is one, else nothing
      // is drawn.
      if (!g || !IsGradient(g->tag)) {
        if (!paint.hasFallback) return false;
        kind = paint.fallbackKind;
        color = PaintColor(paint, st, true);
        g = nullptr;
      }
    }
    if (kind == Paint::Kind::None) return false;
    if (!g) {
      SetSolid(sh, color, opacity);
      return true;
    }
    return MakeGradientShader(*g, opacity, m, shape, vp, sh);
  }

  bool MakeGradientShader(const Element& g, float opacity, const Matrix& m, const Element& shape,
                          Viewport vp, Shader* sh) {
    const GradientStopList stops = CollectStops(g);
    if (stops.empty()) return false;
    // A single stop paints its colour everywhere.
    if (stops.size() == 1) {
      SetSolid(sh, stops[0].second, opacity);
      return true;
    }
    const std::string* units = GradientAttr(g, "gradientUnits");
    // Anything other than userSpaceOnUse, including no attribute, means bounding-box units.
    bool bbox = !(units && Trim(*units) == "userSpaceOnUse");
    Matrix gm = m;
    Viewport gvp = vp;
    if (bbox) {
      Path p = ShapePath(shape, vp);
      Rect r;
      // Bounding-box units need a box of positive area, so a gradient on a horizontal path of zero
      // height draws nothing.
      if (!p.Bounds(&r) || r.w <= 0 || r.h <= 0) return false;
      // Maps the unit square onto the shape's box, so gradient lengths are fractions of it and
      // resolve against a 1x1 viewport.
      gm = gm.Then(Matrix{r.w, 0, 0, r.h, r.x, r.y});
      gvp = {1, 1};
    }
    if (const std::string* t = GradientAttr(g, "gradientTransform"))
      if (auto gt = ParseTransform(*t)) gm = gm.Then(*gt);
    // The inverse maps device points back into gradient space; a singular matrix draws nothing.
    if (!gm.Invert(&sh->inverse)) return false;
    if (const std::string* sp = GradientAttr(g, "spreadMethod")) {
      std::string_view s = Trim(*sp);
      // Unknown values give Pad; with no attribute the shader keeps the spread it was built with.
      sh->spread = s == "reflect" ? Shader::Spread::Reflect
                   : s == "repeat" ? Shader::Spread::Repeat
                                   : Shader::Spread::Pad;
    }
    if (!PlaceGradient(g, bbox, gvp, sh)) {
      SetSolid(sh, stops.back().second, opacity);  // degenerate: its last colour
      return true;
    }
    FillGradientLut(stops, opacity, sh);
    return true;
  }

  // The stops g uses, its own or inherited: offsets clamped and in order.
  GradientStopList CollectStops(const Element& g) {
    GradientStopList stops;
    const Element* stopsOwner = GradientStops(g);
    if (!stopsOwner) return stops;
    // Stops take their style parent from g even when they belong to an inherited gradient.
    Style gs = ComputeStyle(g, Style());
    double last = 0;
    for (const auto& c : stopsOwner->children) {
      if (c->tag != Tag::Stop) continue;
      double off = 0;
      if (const std::string* o = c->Attr("offset")) {
        std::string_view s = Trim(*o);
        // "40%" becomes 0.4; a plain number such as 1.5 is clamped to 1 below.
        bool pct = !s.empty() && s.back() == '%';
        if (pct) s.remove_suffix(1);
        if (ParseNumber(s, &off) && pct) off /= 100;
      }
      off = std::clamp(off, 0.0, 1.0);
      // Offsets are forced non-decreasing: 0.2, 0.8, 0.5 becomes 0.2, 0.8, 0.8.
      off = std::max(off, last);
      last = off;
      Style ss = ComputeStyle(*c, gs);
      Rgba col = PaintColor(ss.stopColor, ss);
      col.a *= ss.stopOpacity;
      stops.push_back({off, col});
    }
    return stops;
  }

  // The gradient's line or circles, in gradient space; false when they are
  // degenerate.
  bool PlaceGradient(const Element& g, bool bbox, Viewport gvp, Shader* sh) {
    // A missing or unparsable value uses the default. In bounding-box units a percentage is
    // divided by 100 and a plain number is a fraction; in user space the length resolves against
    // the viewport.
    auto L = [&](const char* name, LengthAxis axis, const char* def) {
      const std::string* v = GradientAttr(g, name);
      auto l = ParseLength(v ? *v : def);
      if (!l) l = ParseLength(def);
      if (bbox) return l->percent ? l->value / 100 : l->value;
      return l->Resolve(gvp.w, gvp.h, axis);
    };
    if (g.tag == Tag::LinearGradient) {
      sh->kind = Shader::Kind::Linear;
      sh->p1 = {L("x1", LengthAxis::X, "0%"), L("y1", LengthAxis::Y, "0%")};
      sh->p2 = {L("x2", LengthAxis::X, "100%"), L("y2", LengthAxis::Y, "0%")};
      // Coincident end points leave no direction for the gradient.
      return !(sh->p1.x == sh->p2.x && sh->p1.y == sh->p2.y);
    }
    sh->kind = Shader::Kind::Radial;
    sh->center = {L("cx", LengthAxis::X, "50%"), L("cy", LengthAxis::Y, "50%")};
    sh->radius = L("r", LengthAxis::Other, "50%");
    // The focal point defaults to the centre, one axis at a time.
    sh->focal = sh->center;
    if (GradientAttr(g, "fx")) sh->focal.x = L("fx", LengthAxis::X, "50%");
    if (GradientAttr(g, "fy")) sh->focal.y = L("fy", LengthAxis::Y, "50%");
    // Also rejects a NaN radius.
    if (!(sh->radius > 0)) return false;
    Point d = sh->focal - sh->center;
    double dist = Norm(d);
    // A focal point on or outside the circle is pulled in to 99.9% of the radius along the same
    // direction: r = 1, centre (0,0), focal (2,0) gives (0.999, 0).
    if (dist > sh->radius * 0.999) sh->focal = sh->center + d * (sh->radius * 0.999 / dist);
    return true;
  }

  static void SetSolid(Shader* sh, const Rgba& c, float opacity) {
    sh->kind = Shader::Kind::Solid;
    // Premultiplied the same way as the gradient table.
    float a = c.a * opacity;
    sh->color[0] = c.r * a;
    sh->color[1] = c.g * a;
    sh->color[2] = c.b * a;
    sh->color[3] = a;
  }

  void DrawShape(const Element& e, const Style& st, const Matrix& m, Viewport vp) {
    if (!st.visible) return;
    Path path = ShapePath(e, vp);
    if (path.Empty()) return;
    Shader sh;
    // Lines are never filled; the fill path is fed to the rasterizer, which FillSwept then drains.
    if (e.tag != Tag::Line && MakeShader(st.fill, st, st.fillOpacity, m, e, vp, &sh)) {
      raster_.AddPath(path, m, kTolerance, &clipBox_);
      FillSwept(st.fillRule, sh);
    }
    // A zero or negative width draws no stroke.
    double width = st.strokeWidth.Resolve(vp.w, vp.h, LengthAxis::Other);
    Shader ss;
    if (width > 0 && MakeShader(st.stroke, st, st.strokeOpacity, m, e, vp, &ss)) {
      // The stroke is built in user space and mapped afterwards, so the tolerance is divided by
      // the scale to stay at kTolerance device pixels: scale 4 gives 0.025.
      double scale = m.Scale();
      // A degenerate or infinite scale skips only the stroke; the fill has already been drawn.
      if (!(scale > 1e-9) || !std::isfinite(scale)) return;
      double tol = kTolerance / scale;
      std::vector<Polyline> lines;
      Flatten(path, tol, &lines);
      if (!st.dashes.empty()) {
        std::vector<double> pattern;
        for (const Length& l : st.dashes) pattern.push_back(l.Resolve(vp.w, vp.h, LengthAxis::Other));
        std::vector<Polyline> dashed;
        // When ApplyDashes refuses the pattern, such as all-zero entries or too many dashes, the
        // solid lines are kept.
        if (ApplyDashes(lines, pattern, st.dashOffset.Resolve(vp.w, vp.h, LengthAxis::Other),
                        &dashed))
          lines = std::move(dashed);
      }
      StrokeStyle style{width, st.cap, st.join, st.miterLimit};
      std::vector<std::vector<Point>> contours;
      StrokeOutline(lines, style, tol, &contours);
      for (auto& c : contours) {
        // Outline contours are mapped to device space point by point before rasterizing.
        for (Point& p : c) p = m.Apply(p);
        raster_.AddContour(c);
      }
      // Outlines are always filled nonzero, so overlapping parts of the outline add up rather than
      // cancel.
      FillSwept(FillRule::NonZero, ss);
    }
  }

  // Paints what the rasterizer holds with the shader, through the current
  // clip and opacity.
  void FillSwept(FillRule rule, const Shader& sh) {
    const Mask* clip = clipMask_;
    // Rows outside the clip box are skipped and columns are clamped to it; the mask row then gives
    // per-pixel alpha to FillSpan.
    pixelWork_ += raster_.Sweep(rule, [&](int y, int x0, int x1, const float* c) {
      const float* m = nullptr;
      if (clip) {
        if (y < clip->box.y0 || y >= clip->box.y1) return;
        x0 = std::max(x0, clip->box.x0);
        x1 = std::min(x1, clip->box.x1);
        if (x0 >= x1) return;
        m = &clip->alpha[static_cast<std::size_t>(y) * clip->width];
      }
      // shapeOpacity_ carries any group opacity folded in when no layer was made.
      canvas_->FillSpan(y, x0, x1, c, sh, m, shapeOpacity_);
    });
  }

  const Document::Impl& doc_;
  Canvas* canvas_;
  Rasterizer raster_;
  Rect clipBox_;
  // Not owned: it points at a mask living in an active WithEffects call.
  const Mask* clipMask_ = nullptr;
  float shapeOpacity_ = 1;
  // Four floats per pixel; a 100x100 canvas with 4-byte floats needs 160,000 bytes.
  long long CanvasBytes() const { return 4LL * sizeof(float) * canvas_->width * canvas_->height; }
  long long MaskBytes() const { return 1LL * sizeof(float) * canvas_->width * canvas_->height; }

  int layerDepth_ = 0;
  int clipDepth_ = 0;
  long long liveEffectBytes_ = 0;

  // Shared by rendering and Bounds, so measuring clip boxes uses up the same budget.
  long budget_ = kRenderBudget;
  long long pixelWork_ = 0;
  long long pixelWorkLimit_;
  // Targets of the uses being expanded, pushed and popped in nesting order.
  std::vector<const Element*> useStack_;
};

}  // namespace

void RenderTree(const Document::Impl& doc, const Matrix& m, Viewport vp, Canvas* canvas) {
  // A fresh Renderer per call, so every budget and limit starts over.
  Renderer r(doc, canvas);
  r.RenderRoot(m, vp);
}

}  // namespace kw::svg
