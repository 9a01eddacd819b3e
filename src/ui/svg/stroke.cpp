/*
 * Turns flattened polylines into stroke outline contours, and cuts them into dashes beforehand.
 * StrokeOutline walks each polyline with one Outliner. For an open line it traces the left side
 * outward and then the reversed points back, so both sides and both caps close into a single
 * contour. A closed line gives two contours, one per direction of travel. ApplyDashes splits lines
 * into dash polylines and marks zero-length dashes as degenerate so that StrokeOutline can draw
 * them as dots; the renderer fills the resulting contours with the nonzero rule.
 */
#include "stroke.h"

#include <algorithm>
#include <cmath>

namespace kw::svg {

namespace {

constexpr double kPi = 3.14159265358979323846;

Point Normalize(Point p) {
  double l = Norm(p);
  return l > 0 ? p * (1 / l) : Point{1, 0};
}
Point LeftNormal(Point dir, double hw) { return Point{-dir.y, dir.x} * hw; }

class Outliner {
 public:
  // step_ is the angle between arc points whose chord stays within tolerance: hw 5 and tolerance
  // 0.1 give 2 * acos(0.98), about 0.40 rad, never below 0.01.
  Outliner(const StrokeStyle& s, double tolerance) : s_(s), hw_(s.width / 2) {
    double ratio = std::clamp(tolerance / hw_, 1e-6, 1.0);
    step_ = 2 * std::acos(1 - ratio);
    if (!(step_ > 0.01)) step_ = 0.01;
  }

  // Arc around center from angle a0 sweeping by sweep; the start point is not emitted.
  void Arc(std::vector<Point>& out, Point center, double a0, double sweep) {
    // Clamped to 1 to 256 points; a half turn at step 0.40 gives ceil(7.84) = 8.
    int n = static_cast<int>(std::ceil(std::fabs(sweep) / step_));
    n = std::clamp(n, 1, 256);
    for (int i = 1; i <= n; ++i) {
      double a = a0 + sweep * i / n;
      out.push_back({center.x + hw_ * std::cos(a), center.y + hw_ * std::sin(a)});
    }
  }

  // lenIn and lenOut are the lengths of the segments meeting at p.
  void Join(std::vector<Point>& out, Point p, Point din, Point dout, double lenIn, double lenOut) {
    Point na = LeftNormal(din, hw_), nb = LeftNormal(dout, hw_);
    double cross = Cross(din, dout), dot = svg::Dot(din, dout);
    // When cross > 0 the left offset is the inner side of the turn; a straight continuation needs
    // only one point.
    if (cross > 0 || (cross == 0 && dot > 0)) {
      if (cross == 0) {
        out.push_back(p + na);
        return;
      }
      // Inner side: where the two offset edges cross, when that lies within
      // both halves of the segments. Otherwise through the vertex, which keeps
      // the fill solid but folds the outline (only for very short segments).
      double cut = hw_ * std::sqrt(std::max(0.0, (1 - dot) / (1 + dot)));
      if (1 + dot > 1e-9 && cut <= lenIn / 2 && cut <= lenOut / 2) {
        // That crossing point: for din (1,0), dout (0,1) and hw 1 it is p + (-1, 1).
        out.push_back(p + (na + nb) * (1 / (1 + dot)));
      } else {
        out.push_back(p + na);
        out.push_back(p);
        out.push_back(p + nb);
      }
      return;
    }
    // Outer side: starts at the incoming offset, adds the join shape, and ends at the outgoing
    // offset.
    out.push_back(p + na);
    switch (s_.join) {
      case LineJoin::Miter: {
        // The squared miter-to-half-width ratio is 2 / (1 + dot): a right angle gives 2 (ratio
        // about 1.41), within a limit of 4; over the limit it falls back to a bevel.
        double ratioSq = 2 / std::max(1 + dot, 1e-12);
        if (1 + dot > 1e-12 && ratioSq <= s_.miterLimit * s_.miterLimit)
          out.push_back(p + (na + nb) * (1 / (1 + dot)));
        break;
      }
      case LineJoin::Round: {
        double a0 = std::atan2(na.y, na.x);
        // Negative sweep by the turn angle runs from na round the outer side to nb.
        double sweep = -std::acos(std::clamp(dot, -1.0, 1.0));
        Arc(out, p, a0, sweep);
        break;
      }
      case LineJoin::Bevel:
        break;
    }
    out.push_back(p + nb);
  }

  // Cap at p for a line arriving in direction dir, from p + n to p - n.
  void Cap(std::vector<Point>& out, Point p, Point dir) {
    // Butt adds only p - n; square extends hw past p; round sweeps half a turn from +n to -n.
    Point n = LeftNormal(dir, hw_);
    switch (s_.cap) {
      case LineCap::Butt:
        break;
      case LineCap::Square:
        out.push_back(p + n + dir * hw_);
        out.push_back(p - n + dir * hw_);
        break;
      case LineCap::Round:
        Arc(out, p, std::atan2(n.y, n.x), -kPi);
        // The arc's last point is p - n, which is pushed below anyway.
        out.pop_back();
        break;
    }
    out.push_back(p - n);
  }

  // One side of an open polyline, then its end cap.
  void Side(std::vector<Point>& out, const std::vector<Point>& pts) {
    // Needs at least two points; StrokeOutline calls this forward and then reversed, so each call
    // adds one side and the cap at its far end.
    std::size_t n = pts.size();
    Point d0 = Normalize(pts[1] - pts[0]);
    out.push_back(pts[0] + LeftNormal(d0, hw_));
    Point din = d0;
    double lenIn = Norm(pts[1] - pts[0]);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      Point dout = Normalize(pts[i + 1] - pts[i]);
      double lenOut = Norm(pts[i + 1] - pts[i]);
      // The first and last segments have no join at their far ends.
      Join(out, pts[i], din, dout, i == 1 ? 2 * lenIn : lenIn, i + 2 == n ? 2 * lenOut : lenOut);
      din = dout;
      lenIn = lenOut;
    }
    out.push_back(pts[n - 1] + LeftNormal(din, hw_));
    Cap(out, pts[n - 1], din);
  }

  // Every vertex is joined, including the wrap-around one, so there are no caps; a zero-length
  // segment's direction becomes (1,0).
  void ClosedSide(std::vector<Point>& out, const std::vector<Point>& pts) {
    std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
      Point in = pts[i] - pts[(i + n - 1) % n], outSeg = pts[(i + 1) % n] - pts[i];
      Join(out, pts[i], Normalize(in), Normalize(outSeg), Norm(in), Norm(outSeg));
    }
  }

  void Dot(std::vector<std::vector<Point>>* contours, Point p, Point dir) {
    // A zero-length dash with butt caps draws nothing; otherwise two caps back to back make a
    // round or square dot of width 2 * hw.
    if (s_.cap == LineCap::Butt) return;
    dir = Normalize(dir);
    std::vector<Point> c;
    Point n = LeftNormal(dir, hw_);
    c.push_back(p - n);
    Cap(c, p, dir * -1);  // back half ends at p + n
    Cap(c, p, dir);       // front half returns to p - n
    contours->push_back(std::move(c));
  }

  // Reference: the StrokeStyle must outlive the Outliner.
  const StrokeStyle& s_;
  double hw_;
  double step_;
};

double TotalLength(const std::vector<Polyline>& lines) {
  double length = 0;
  for (const Polyline& l : lines) {
    std::size_t n = l.points.size();
    // A closed line adds its closing segment from the last point back to the first.
    for (std::size_t i = 0; i + 1 < n + (l.closed ? 1 : 0); ++i)
      length += Norm(l.points[(i + 1) % n] - l.points[i]);
  }
  return length;
}

// Dashes one line, the pattern already advanced by start.
void DashLine(const Polyline& l, const std::vector<double>& dashes, double start,
              std::vector<Polyline>* result) {
  std::size_t n = l.points.size();
  if (n < 2) return;
  // Position in the pattern: index and distance left in that dash or gap.
  std::size_t k = 0;
  double left = dashes[0];
  double skip = start;
  // Consumes the start offset: dashes [4, 2] with start 5 skip the first dash, then 1 into the
  // gap, leaving 1 of gap.
  while (skip > 0) {
    if (skip >= left) {
      skip -= left;
      k = (k + 1) % dashes.size();
      left = dashes[k];
    } else {
      left -= skip;
      skip = 0;
    }
  }
  // Even indices are dashes and odd ones gaps; ApplyDashes always passes an even count.
  bool on = k % 2 == 0;
  Polyline cur;
  if (on) cur.points.push_back(l.points[0]);
  std::size_t segments = n - 1 + (l.closed ? 1 : 0);
  for (std::size_t i = 0; i < segments; ++i) {
    Point a = l.points[i], b = l.points[(i + 1) % n];
    double segLen = Norm(b - a), pos = 0;
    Point dir = segLen > 0 ? (b - a) * (1 / segLen) : Point{1, 0};
    // Strictly greater, so a boundary exactly at a segment end carries over as left = 0 into the
    // next segment.
    while (segLen - pos > left) {
      pos += left;
      Point p = a + dir * pos;
      if (on) {
        cur.points.push_back(p);
        // A dash starting and ending at the same point becomes one degenerate point with its
        // direction, later drawn as a dot.
        if (cur.points.size() == 2 && Norm(cur.points[1] - cur.points[0]) == 0) {
          cur.points.pop_back();
          cur.degenerate = true;
          cur.direction = dir;
        }
        result->push_back(std::move(cur));
        cur = Polyline();
      } else {
        cur.points.push_back(p);
      }
      on = !on;
      k = (k + 1) % dashes.size();
      left = dashes[k];
    }
    left -= segLen - pos;
    if (on) cur.points.push_back(b);
  }
  // A dash still open at the end is emitted; on a closed line its last point is the first point.
  if (on && cur.points.size() >= 2) result->push_back(std::move(cur));
}

}  // namespace

bool ApplyDashes(const std::vector<Polyline>& in, const std::vector<double>& pattern,
                 double offset, std::vector<Polyline>* out, std::size_t maxDashes) {
  std::vector<double> dashes = pattern;
  if (dashes.empty()) return false;
  // An odd pattern is repeated: [5] becomes [5, 5] and [1, 2, 3] becomes [1, 2, 3, 1, 2, 3].
  if (dashes.size() % 2) dashes.insert(dashes.end(), pattern.begin(), pattern.end());
  double total = 0;
  for (double d : dashes) {
    // Any negative, NaN or infinite entry rejects the whole pattern.
    if (!(d >= 0) || !std::isfinite(d)) return false;
    total += d;
  }
  if (!(total > 0)) return false;
  double length = TotalLength(in);
  // Estimated dash count: length 100 with total 10 and 2 entries gives 20; above maxDashes the
  // pattern is refused.
  if (length / total * static_cast<double>(dashes.size()) > static_cast<double>(maxDashes))
    return false;
  // Folded into [0, total): offset -3 with total 10 gives 7.
  double start = std::fmod(offset, total);
  if (start < 0) start += total;
  std::vector<Polyline> result;
  for (const Polyline& l : in) DashLine(l, dashes, start, &result);
  for (Polyline& l : result) {
    // Drop repeated points a zero-length step can leave.
    std::vector<Point> pts;
    for (Point p : l.points)
      if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
    // A dash reduced to one point is kept as a degenerate dot.
    if (pts.size() == 1 && !l.degenerate) {
      l.degenerate = true;
    }
    l.points = std::move(pts);
    out->push_back(std::move(l));
  }
  return true;
}

void StrokeOutline(const std::vector<Polyline>& lines, const StrokeStyle& style,
                   double tolerance, std::vector<std::vector<Point>>* contours) {
  // A zero, negative or non-finite width gives no contours.
  if (!(style.width > 0) || !std::isfinite(style.width)) return;
  Outliner o(style, tolerance);
  for (const Polyline& l : lines) {
    if (l.points.empty()) continue;
    // A single point is drawn only when it is a degenerate dash.
    if (l.points.size() == 1) {
      if (l.degenerate) o.Dot(contours, l.points[0], l.direction);
      continue;
    }
    // A closed line gives two contours traced in opposite directions.
    if (l.closed && l.points.size() >= 2) {
      std::vector<Point> side;
      o.ClosedSide(side, l.points);
      contours->push_back(std::move(side));
      std::vector<Point> rev(l.points.rbegin(), l.points.rend());
      side.clear();
      o.ClosedSide(side, rev);
      contours->push_back(std::move(side));
      continue;
    }
    // An open line gives one loop: side, cap, reversed side, cap.
    std::vector<Point> c;
    o.Side(c, l.points);
    std::vector<Point> rev(l.points.rbegin(), l.points.rend());
    o.Side(c, rev);
    contours->push_back(std::move(c));
  }
}

}  // namespace kw::svg
