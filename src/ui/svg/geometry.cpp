/*
 * Provides affine matrices, a path of verbs and points, SVG path-data parsing, and the flattening
 * of paths into polylines. A Path keeps two parallel lists: Move and Line own one point, Cubic
 * owns three and Close owns none, so readers walk the points with a cursor in step with the verbs.
 * Arcs, ellipses, rounded rectangles and quadratic curves are all stored as cubics. ParsePathData
 * feeds commands through PathDataParser, which tracks the current point, the subpath start and the
 * last control point. Flatten then turns the verbs into Polylines, recording each subpath's first
 * direction and whether it is closed or degenerate.
 */
#include "geometry.h"

#include <algorithm>
#include <limits>

#include "values.h"

namespace kw::svg {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kKappa = 0.55228474983079339840;  // cubic approximation of a quarter circle
}  // namespace

// The result applies m first and then this matrix. Example: a scale by 2 Then a translation by
// (1,0) maps x to 2*(x+1), since e = 2*1 + 0.
Matrix Matrix::Then(const Matrix& m) const {
  return {a * m.a + c * m.b,     b * m.a + d * m.b,     a * m.c + c * m.d,
          b * m.c + d * m.d,     a * m.e + c * m.f + e, b * m.e + d * m.f + f};
}

bool Matrix::Invert(Matrix* out) const {
  double det = a * d - b * c;
  // A determinant that is not finite, or whose magnitude is below 1e-300, has no usable inverse.
  // In that case false is returned and `out` is left untouched.
  if (!std::isfinite(det) || std::fabs(det) < 1e-300) return false;
  double id = 1.0 / det;
  *out = {d * id, -b * id, -c * id, a * id, (c * f - d * e) * id, (b * e - a * f) * id};
  return true;
}

void Path::MoveTo(Point p) {
  verbs.push_back(Verb::Move);
  points.push_back(p);
}
void Path::LineTo(Point p) {
  // A segment with no earlier verb starts a subpath at the origin, so the point list stays aligned
  // with the verbs.
  if (verbs.empty()) MoveTo({0, 0});
  verbs.push_back(Verb::Line);
  points.push_back(p);
}
void Path::CubicTo(Point c1, Point c2, Point p) {
  if (verbs.empty()) MoveTo({0, 0});
  verbs.push_back(Verb::Cubic);
  points.push_back(c1);
  points.push_back(c2);
  points.push_back(p);
}
void Path::Close() {
  // Consecutive closes collapse into one, and a close on an empty path is ignored.
  if (!verbs.empty() && verbs.back() != Verb::Close) verbs.push_back(Verb::Close);
}

void Path::ArcTo(Point from, double rx, double ry, double angleDeg, bool large, bool sweep,
                 Point to) {
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // Equal endpoints add nothing. A zero radius turns the arc into a straight line.
  if ((from.x == to.x && from.y == to.y)) return;
  if (rx == 0 || ry == 0) {
    LineTo(to);
    return;
  }
  double phi = angleDeg * kPi / 180.0;
  double cs = std::cos(phi), sn = std::sin(phi);
  // Converts from endpoints to center form: half the chord is rotated into the ellipse's own axes.
  double dx2 = (from.x - to.x) / 2, dy2 = (from.y - to.y) / 2;
  double x1p = cs * dx2 + sn * dy2, y1p = -sn * dx2 + cs * dy2;
  double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  // Radii too small to span the endpoints are grown by sqrt(lambda) until they just fit, which
  // makes num about 0 and puts the center at the chord midpoint. Example: rx=ry=1 from (0,0) to
  // (4,0) gives x1p=-2 and lambda=4, so both radii become 2.
  if (lambda > 1) {
    double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  // Rounding can push num slightly below 0. The guard then uses the midpoint as the center instead
  // of producing NaN.
  double coef = (den > 0 && num > 0) ? std::sqrt(num / den) : 0;
  // Of the two candidate centers, the sign picks the one that matches the large-arc and sweep
  // flags.
  if (large == sweep) coef = -coef;
  double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
  double cx = cs * cxp - sn * cyp + (from.x + to.x) / 2;
  double cy = sn * cxp + cs * cyp + (from.y + to.y) / 2;
  double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  double theta1 = std::atan2(uy, ux);
  double dtheta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  // Forces dtheta to follow the sweep flag: negative for sweep 0 and positive for sweep 1, within
  // one full turn.
  if (!sweep && dtheta > 0) dtheta -= 2 * kPi;
  if (sweep && dtheta < 0) dtheta += 2 * kPi;
  if (!std::isfinite(dtheta) || !std::isfinite(cx) || !std::isfinite(cy)) {
    LineTo(to);
    return;
  }
  // Uses one cubic per quarter turn or part of one, limited to 1 to 4 segments. The 1e-7 keeps an
  // exact quarter turn from rounding up to 2. Example: dtheta = pi gives 2 segments of pi/2 each.
  int segments = static_cast<int>(std::ceil(std::fabs(dtheta) / (kPi / 2) - 1e-7));
  segments = std::clamp(segments, 1, 4);
  double delta = dtheta / segments;
  // The control-point distance for a cubic spanning angle delta, as a fraction of the radius.
  double t = 4.0 / 3.0 * std::tan(delta / 4);
  double angle = theta1;
  // Returns the ellipse point at `ang`, moved along the tangent by dist * sign. It then rotates
  // the point by phi and places it relative to the center.
  auto at = [&](double ang, double dist, double sign) {
    double ca = std::cos(ang), sa = std::sin(ang);
    double ex = rx * ca - sign * dist * rx * sa;
    double ey = ry * sa + sign * dist * ry * ca;
    return Point{cx + cs * ex - sn * ey, cy + sn * ex + cs * ey};
  };
  for (int i = 0; i < segments; ++i) {
    double next = angle + delta;
    Point c1 = at(angle, t, 1);
    Point c2 = at(next, t, -1);
    // The last segment ends exactly on `to`, so rounding leaves no gap before the next command.
    Point end = (i == segments - 1) ? to : at(next, 0, 1);
    CubicTo(c1, c2, end);
    angle = next;
  }
}

void Path::AddEllipse(double cx, double cy, double rx, double ry) {
  // Control offsets are kKappa times each radius. The outline starts at (cx+rx, cy) and passes
  // through (cx, cy+ry), (cx-rx, cy) and (cx, cy-ry).
  double kx = rx * kKappa, ky = ry * kKappa;
  MoveTo({cx + rx, cy});
  CubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  CubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  CubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  CubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  Close();
}

void Path::AddRoundRect(double x, double y, double w, double h, double rx, double ry) {
  // Zero radii give a plain four-sided rectangle. ShapePath clamps the radii to half the sides
  // before calling.
  if (rx <= 0 || ry <= 0) {
    MoveTo({x, y});
    LineTo({x + w, y});
    LineTo({x + w, y + h});
    LineTo({x, y + h});
    Close();
    return;
  }
  // Each corner's control points sit (1 - kKappa) * radius in from the corner, which is kKappa *
  // radius from the tangent points.
  double kx = rx * (1 - kKappa), ky = ry * (1 - kKappa);
  MoveTo({x + rx, y});
  LineTo({x + w - rx, y});
  CubicTo({x + w - kx, y}, {x + w, y + ky}, {x + w, y + ry});
  LineTo({x + w, y + h - ry});
  CubicTo({x + w, y + h - ky}, {x + w - kx, y + h}, {x + w - rx, y + h});
  LineTo({x + rx, y + h});
  CubicTo({x + kx, y + h}, {x, y + h - ky}, {x, y + h - ry});
  LineTo({x, y + ry});
  CubicTo({x, y + ky}, {x + kx, y}, {x + rx, y});
  Close();
}

void Path::Transform(const Matrix& m) {
  for (Point& p : points) p = m.Apply(p);
}

bool Path::Bounds(Rect* out) const {
  std::vector<Polyline> lines;
  // Bounds are measured on the outline flattened at tolerance 0.01, not on the control points, so
  // a curve's box hugs its drawn shape.
  Flatten(*this, 0.01, &lines);
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const Polyline& l : lines)
    for (Point p : l.points) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
  // With no points, x0 stays infinite and the test fails; a NaN coordinate fails it too. In both
  // cases false is returned.
  if (!(x0 <= x1)) return false;
  *out = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One parse of path data: the current point, the subpath's start and the
// last control point, which the smooth curves reflect.
struct PathDataParser {
  NumberReader r;
  Path path;
  Point cur{0, 0}, start{0, 0}, lastCtrl{0, 0};
  char prev = 0;  // the previous command, upper case
  double v[7] = {};

  PathDataParser(const char* s, const char* end) : r{s, end} {}

  bool Need(int n) {
    for (int i = 0; i < n; ++i)
      if (!r.Number(&v[i])) return false;
    return true;
  }

  // One command's arguments; false when they are missing or malformed.
  bool Step(char* cmd) {
    // Lower-case commands are relative. Subtracting 32 gives the ASCII upper-case letter.
    bool rel = *cmd >= 'a';
    char up = static_cast<char>(rel ? *cmd - 32 : *cmd);
    Point base = rel ? cur : Point{0, 0};
    bool ok = true;
    switch (up) {
      case 'M': case 'L': case 'H': case 'V': ok = MoveOrLine(up, rel, base, cmd); break;
      case 'C': case 'S': ok = Cubic(up, base); break;
      case 'Q': case 'T': ok = Quadratic(up, base); break;
      case 'A': ok = Arc(base); break;
      case 'Z': Close(); break;
      default: ok = false;
    }
    // `prev` changes only on success. S and T use it to decide whether to reflect lastCtrl.
    if (ok) prev = up;
    return ok;
  }

  bool MoveOrLine(char up, bool rel, Point base, char* cmd) {
    switch (up) {
      case 'M':
        if (!Need(2)) return false;
        cur = base + Point{v[0], v[1]};
        path.MoveTo(cur);
        start = cur;
        *cmd = rel ? 'l' : 'L';  // further pairs are line-tos
        return true;
      case 'L':
        if (!Need(2)) return false;
        cur = base + Point{v[0], v[1]};
        break;
      case 'H':
        if (!Need(1)) return false;
        // H and V change one coordinate and keep the other from the current point.
        cur.x = (rel ? cur.x : 0) + v[0];
        break;
      default:  // 'V'
        if (!Need(1)) return false;
        cur.y = (rel ? cur.y : 0) + v[0];
        break;
    }
    path.LineTo(cur);
    return true;
  }

  bool Cubic(char up, Point base) {
    if (up == 'C') {
      if (!Need(6)) return false;
      lastCtrl = base + Point{v[2], v[3]};
      path.CubicTo(base + Point{v[0], v[1]}, lastCtrl, base + Point{v[4], v[5]});
      cur = base + Point{v[4], v[5]};
      return true;
    }
    if (!Need(4)) return false;
    // A smooth cubic reflects lastCtrl through cur only after C or S; otherwise the first control
    // point is cur itself. Example: cur (10,0) and lastCtrl (8,2) give c1 (12,-2).
    Point c1 = (prev == 'C' || prev == 'S') ? cur * 2 - lastCtrl : cur;
    lastCtrl = base + Point{v[0], v[1]};
    cur = base + Point{v[2], v[3]};
    path.CubicTo(c1, lastCtrl, cur);
    return true;
  }

  // Q and T, as the equal cubics.
  bool Quadratic(char up, Point base) {
    Point q;
    if (up == 'Q') {
      if (!Need(4)) return false;
      q = base + Point{v[0], v[1]};
      // The endpoint is moved into v[0..1], so Q and T share the code below.
      v[0] = v[2];
      v[1] = v[3];
    } else {
      if (!Need(2)) return false;
      q = (prev == 'Q' || prev == 'T') ? cur * 2 - lastCtrl : cur;
    }
    Point to = base + Point{v[0], v[1]};
    // Raises the quadratic to a cubic: each control point lies two thirds of the way from an
    // endpoint toward q.
    path.CubicTo(cur + (q - cur) * (2.0 / 3), to + (q - to) * (2.0 / 3), to);
    lastCtrl = q;
    cur = to;
    return true;
  }

  bool Arc(Point base) {
    bool large = false, sweep = false;
    if (!(r.Number(&v[0]) && r.Number(&v[1]) && r.Number(&v[2]) && r.Flag(&large) &&
          r.Flag(&sweep) && r.Number(&v[3]) && r.Number(&v[4])))
      return false;
    Point to = base + Point{v[3], v[4]};
    // ArcTo skips equal endpoints; the subpath goes on from `to` anyway.
    path.ArcTo(cur, v[0], v[1], v[2], large, sweep, to);
    cur = to;
    return true;
  }

  void Close() {
    path.Close();
    cur = start;
    // After a close, a new subpath starts from the subpath's start point.
    r.SkipSpaceAndComma();
    if (!r.AtEnd()) {
      char n = *r.p;
      // A drawing command after Z gets an explicit move to the start point, so the new subpath
      // begins there.
      if (n != 'M' && n != 'm' && IsAsciiLetter(n)) path.MoveTo(cur);
    }
  }
};

}  // namespace

Path ParsePathData(const char* s, const char* end) {
  PathDataParser parser(s, end);
  NumberReader& r = parser.r;
  char cmd = 0;
  for (;;) {
    r.SkipSpaceAndComma();
    if (r.AtEnd()) break;
    if (IsAsciiLetter(*r.p)) {
      cmd = *r.p;
      ++r.p;
    } else if (cmd == 0 || cmd == 'Z' || cmd == 'z') {
      break;  // numbers without a command
    }
    // Path data must begin with a move; otherwise nothing is parsed.
    if (parser.path.verbs.empty() && cmd != 'M' && cmd != 'm') break;
    // Parsing stops at the first malformed command, and the path built so far is returned.
    if (!parser.Step(&cmd)) break;
  }
  return std::move(parser.path);
}

void Flatten(const Path& path, double tolerance, std::vector<Polyline>* out, const Rect* clip) {
  std::size_t pi = 0;
  Polyline* cur = nullptr;
  bool drawn = false;
  Point start{0, 0};
  auto finish = [&]() {
    // A subpath that drew something but stayed on one point, such as M 5 5 Z or a zero-length
    // line, is kept and marked degenerate. Any other subpath with fewer than two points is removed
    // again, as it is always the last one added.
    if (cur && drawn && cur->points.size() == 1) cur->degenerate = true;
    if (cur && !cur->degenerate && cur->points.size() < 2) out->pop_back();
    cur = nullptr;
    drawn = false;
  };
  auto push = [&](Point p) {
    // Repeated equal points are stored only once.
    Point last = cur->points.back();
    if (p.x != last.x || p.y != last.y) cur->points.push_back(p);
  };
  for (Verb v : path.verbs) {
    switch (v) {
      case Verb::Move:
        finish();
        start = path.points[pi++];
        out->emplace_back();
        cur = &out->back();
        cur->points.push_back(start);
        break;
      case Verb::Line: {
        Point p = path.points[pi++];
        // The point is consumed even when no subpath is open, for example after a close without a
        // new move. This keeps pi in step with the verbs.
        if (!cur) break;
        if (cur->points.size() == 1 && !drawn) {
          Point d = p - cur->points[0];
          // `direction` records the first non-zero step of the subpath.
          if (d.x != 0 || d.y != 0) cur->direction = d;
        }
        drawn = true;
        push(p);
        break;
      }
      case Verb::Cubic: {
        Point p0 = cur ? cur->points.back() : Point{};
        Point p1 = path.points[pi], p2 = path.points[pi + 1], p3 = path.points[pi + 2];
        pi += 3;
        if (!cur) break;
        if (cur->points.size() == 1 && !drawn) {
          // A cubic's starting direction points toward p1, or toward p3 when p1 coincides with p0.
          Point d = (p1.x != p0.x || p1.y != p0.y) ? p1 - p0 : p3 - p0;
          if (d.x != 0 || d.y != 0) cur->direction = d;
        }
        drawn = true;
        // A curve that CurveOutside reports outside the clip is replaced by a straight step to its
        // end, which skips subdivision.
        if (clip && CurveOutside(*clip, p0, p1, p2, p3)) {
          push(p3);
          break;
        }
        FlattenCubic(p0, p1, p2, p3, tolerance, push);
        break;
      }
      case Verb::Close:
        if (!cur) break;
        drawn = true;
        cur->closed = true;
        if (cur->points.size() > 1) {
          Point b = cur->points.back();
          // An end point equal to the start is dropped, because the closed flag already joins the
          // subpath back to it.
          if (b.x == start.x && b.y == start.y) cur->points.pop_back();
        }
        finish();
        break;
    }
  }
  finish();
}

}  // namespace kw::svg
