// Programs with contours run on the sample mill from NC start to their end.
// The tool path is read back from the frames the axis controller gets ('G'
// lines, 'R' arcs); T1/D1 is the 10 mm end mill and G55 puts X0 Y0 at
// machine X250 Y50.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "control/nc/tests/program_run.h"

namespace path_run {

constexpr f64 kUnit = 10000.0;  // internal units per mm
constexpr f64 kOrigin[2] = {250.0, 50.0};
constexpr f64 kR = 5.0;
constexpr f64 kExact = 0.002;  // how far a tool-path point may be off r
constexpr f64 kCuttingZ = -100.0;  // machine Z of the tool tip at program Z0

struct Pt {
  f64 x, y;
};
inline Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
inline f64 Len(Pt a) { return std::hypot(a.x, a.y); }

// A programmed element or a piece of tool path: a line a-b, or an arc a-b
// about c (counter-clockwise for G3).
struct Piece {
  Pt a, b;
  bool arc = false, ccw = false;
  Pt c{};
};

inline f64 Angle(Pt p, Pt c) { return std::atan2(p.y - c.y, p.x - c.x); }

// Angle swept from a to b in the piece's sense, in (0, 2 pi].
inline f64 Sweep(const Piece& e) {
  f64 d = Angle(e.b, e.c) - Angle(e.a, e.c);
  if (!e.ccw) d = -d;
  while (d <= 1e-12) d += 2 * M_PI;
  return d;
}

inline f64 DistanceTo(const Piece& e, Pt p) {
  if (!e.arc) {
    Pt d = e.b - e.a, w = p - e.a;
    f64 l2 = d.x * d.x + d.y * d.y;
    f64 t = l2 > 0 ? std::clamp((w.x * d.x + w.y * d.y) / l2, 0.0, 1.0) : 0.0;
    return Len(Pt{e.a.x + t * d.x, e.a.y + t * d.y} - p);
  }
  Piece to = e;
  to.b = p;
  f64 r = Len(e.a - e.c);
  if (Sweep(to) <= Sweep(e)) return std::fabs(Len(p - e.c) - r);
  return std::min(Len(p - e.a), Len(p - e.b));
}

// Points every 0.05 mm along a piece, both ends included.
inline std::vector<Pt> Samples(const Piece& m) {
  f64 r = Len(m.a - m.c), length = m.arc ? Sweep(m) * r : Len(m.b - m.a);
  if (m.arc && Len(m.a - m.b) < 1e-9 && r < 1e-9) length = 0;
  int n = std::max(1, static_cast<int>(length / 0.05));
  std::vector<Pt> out;
  for (int i = 0; i <= n; ++i) {
    f64 t = static_cast<f64>(i) / n;
    if (!m.arc) {
      out.push_back({m.a.x + t * (m.b.x - m.a.x), m.a.y + t * (m.b.y - m.a.y)});
      continue;
    }
    f64 a = Angle(m.a, m.c) + (m.ccw ? 1 : -1) * t * Sweep(m);
    out.push_back({m.c.x + r * std::cos(a), m.c.y + r * std::sin(a)});
  }
  return out;
}

inline f64 Closest(const std::vector<Piece>& contour, Pt p) {
  f64 d = 1e9;
  for (const Piece& e : contour) d = std::min(d, DistanceTo(e, p));
  return d;
}

inline Piece Arc(Pt a, Pt b, Pt c, bool ccw) { return {a, b, true, ccw, c}; }

inline std::vector<Piece> Lines(std::initializer_list<Pt> points) {
  std::vector<Piece> out;
  const Pt* prev = nullptr;
  for (const Pt& p : points) {
    if (prev) out.push_back({*prev, p});
    prev = &p;
  }
  return out;
}

inline std::string Blocks(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

class PathRunTest : public ProgramRunTest {
 protected:
  void RunBody(const std::string& body) {
    frames_.clear(), plcFrames_.clear(), results_.clear();
    Select(Blocks("N1 G17 G90 G55 G0 X0 Y0 Z50\nN2 T1 M6\nN3 D1 Z50\n" + body));
    Run(20000);
  }

  // The plane moves with the tool below Z0, in program mm.
  std::vector<Piece> Path() const {
    std::vector<Piece> out;
    for (const auto& [m, z] : Moves())
      if (z < kCuttingZ) out.push_back(m);
    return out;
  }

  // The plane moves written "G1 40,-30" or "G3 0,0 @10,0" (end, centre), in mm.
  std::vector<std::string> Written() const {
    std::vector<std::string> out;
    for (const auto& [m, z] : Moves()) {
      char text[96];
      if (m.arc)
        std::snprintf(text, sizeof text, "G%d %g,%g @%g,%g", m.ccw ? 3 : 2, Mm(m.b.x), Mm(m.b.y), Mm(m.c.x), Mm(m.c.y));
      else
        std::snprintf(text, sizeof text, "G1 %g,%g", Mm(m.b.x), Mm(m.b.y));
      out.push_back(text);
    }
    return out;
  }

  static f64 Mm(f64 v) { return std::round(v * 1000.0) / 1000.0 + 0.0; }

  // Every plane move with the machine Z it ends at.
  std::vector<std::pair<Piece, f64>> Moves() const {
    std::vector<std::pair<Piece, f64>> out;
    Pt at{0, 0};
    f64 z = 0;
    for (const std::string& hex : frames_) {
      std::vector<u8> f = Bytes(hex);
      if (f.size() < 5 || (f[3] != 'G' && f[3] != 'R')) continue;
      Piece m{at, at};
      size_t i = 5;
      if (f[3] == 'R') m.arc = true, m.ccw = f[i++] == '3';
      while (i < f.size() && f[i] > 7) ++i;  // the letters before the axes
      for (; i + 5 <= f.size(); i += 5) {
        f64 v = static_cast<i32>(f[i + 1] | f[i + 2] << 8 | f[i + 3] << 16 | static_cast<u32>(f[i + 4]) << 24) / kUnit;
        u8 axis = f[i];
        if (axis == 2) z = v;
        if (axis == 0) m.b.x = v - kOrigin[0];
        if (axis == 1) m.b.y = v - kOrigin[1];
        if (axis == 4) m.c.x = v - kOrigin[0];
        if (axis == 5) m.c.y = v - kOrigin[1];
      }
      at = m.b;
      if (Len(m.b - m.a) > 0 || m.arc) out.push_back({m, z});
    }
    return out;
  }

  static std::vector<u8> Bytes(const std::string& hex) {
    std::vector<u8> out;
    std::istringstream in(hex);
    unsigned v;
    while (in >> std::hex >> v) out.push_back(static_cast<u8>(v));
    return out;
  }

  // The first block error the program met, 0 when none.
  u16 FirstError() const {
    for (u16 r : results_)
      if (r) return r;
    return 0;
  }

  // The block number the run reached.
  u32 LastBlock() { return Ch().programStack.levels[0].blockNumber; }

  // The least distance of a cutting tool-path point from the contour.
  f64 Nearest(const std::vector<Piece>& contour) const {
    f64 d = 1e9;
    for (const Piece& m : Path())
      for (Pt p : Samples(m)) d = std::min(d, Closest(contour, p));
    return d;
  }

  // Every point of the moves between the start-up and the last move lies r
  // from the contour.
  void ExpectExact(const std::vector<Piece>& contour) const {
    std::vector<Piece> path = Path();
    ASSERT_GE(path.size(), 3u);
    for (size_t i = 1; i + 1 < path.size(); ++i)
      for (Pt p : Samples(path[i]))
        ASSERT_NEAR(Closest(contour, p), kR, kExact) << "move " << i << " at " << p.x << ", " << p.y;
  }
};

}  // namespace path_run
