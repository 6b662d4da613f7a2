// Stand-in of the outside solid-modelling library: records every call with
// its arguments and its result into the shared call log, "name args =result".
//
// Objects and matrices are handles 1, 2, ... counted from the log's last
// clear; 0 is the empty object. A handle that was never given out makes the
// call fail with -1, and a result set for a function's name replaces its
// handle, so that tests can make any call fail.
//
// The stand-in keeps the shape of what it makes with the 3D model classes:
// an outline is a polygon, a body its axis-parallel bounding box (cylinders
// and cones stand on the XY plane, a turned outline lies about the X axis).
// Each registration adds the box of its bodies to its line, " box(low)(high)",
// so that a test sees where a model ended up.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "model3d/geometry3d.h"
#include "standins/view3d/call_log.h"

using vq3d::CCube3d;
using vq3d::CPoint3d;
using vq3d::CPolygon3d;

namespace {

// A made thing: an outline, a body (empty for handle 0) or a matrix, which
// moves, turns (about `axis` by `degrees`) or mirrors X.
struct Shape {
  // Defaults to kBody, so a default-constructed Shape is the empty body. That is what handle 0
  // stands for and what each helper returns when it cannot compute a shape.
  enum Kind { kOutline, kBody, kMove, kTurn, kMirror } kind = kBody;
  CPolygon3d outline;
  CCube3d box;
  // Only body() clears this. Outlines and matrices stay empty, so joined() and boxNote() treat
  // them as having no body, and boxNote() writes " box()" for them.
  bool empty = true;
  CPoint3d axis;
  // Held in degrees, converted by matrix() from the radians the callers pass.
  double degrees = 0.0;
};

// Function-local static, so the table exists on first use whatever the order of static
// initialization. Entries are keyed by handle and dropped in made() once the call log's handle
// counter is back at 0.
std::map<int32_t, Shape>& shapes() {
  static std::map<int32_t, Shape> table;
  return table;
}

void append(std::string& text, double v) {
  v = std::round(v * 10000.0) / 10000.0;
  char number[32];
  std::snprintf(number, sizeof number, "%g", v == 0.0 ? 0.0 : v);
  text += number;
}

// Writes "(x y z)" with spaces inside, so commas in the log only ever separate arguments.
void appendPoint(std::string& text, const CPoint3d& p) {
  text += '(';
  append(text, p.x);
  text += ' ';
  append(text, p.y);
  text += ' ';
  append(text, p.z);
  text += ')';
}

// Arguments as the log shows them: numbers, handles and point lists.
class Args {
 public:
  // The comma operator runs sep() and then the append, and returns *this, so calls chain.
  // Args().i(3).n(1.5) gives "3,1.5".
  Args& n(double v) { return sep(), append(text_, v), *this; }
  Args& i(int32_t v) { return sep(), text_ += std::to_string(v), *this; }
  // All points form one argument with no commas between them: two points give "(0 0 0)(1 2 0)".
  // `xyz` must hold 3*count doubles, and a count of 0 or less adds nothing after the separator.
  Args& points(int32_t count, const double* xyz) {
    sep();
    for (int32_t k = 0; k < count; ++k) appendPoint(text_, CPoint3d(xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]));
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  // Puts nothing before the first argument and one comma before each later one.
  void sep() {
    if (!text_.empty() && text_.back() != ',') text_ += ',';
  }
  std::string text_;
};

// Returns null for a handle that is not in the table, handle 0 included.
const Shape* find(int32_t handle) {
  auto it = shapes().find(handle);
  return it == shapes().end() ? nullptr : &it->second;
}

// Handle 0 counts as known even though it is never stored, so calls may pass the empty object.
bool known(int32_t handle) { return handle == 0 || find(handle) != nullptr; }

// Records the call and, unless an argument handle is unknown or the test set
// a result for the name, keeps `shape` under a new handle.
int32_t made(const char* name, const Args& args, Shape shape, std::initializer_list<int32_t> handles = {},
             const std::string& note = "") {
  // A counter at 0 means standin_ClearLog ran, or no handle was given out yet. Clearing here makes
  // older handles unknown, so passing one after a clear fails with -1.
  if (standin_LastHandle() == 0) shapes().clear();  // the log was cleared: handles start again
  int32_t result = 0;
  // Any unknown handle gives -1 without drawing a new handle, so the handle counter does not move.
  for (int32_t h : handles)
    if (!known(h)) result = -1;
  if (result == 0) {
    // standin_NewHandle advances the counter even when a result set for the name replaces it. The
    // shape is stored only under a positive result: a set result of -5 logs "=-5" and stores
    // nothing, while a set result of 7 stores the shape under 7.
    result = standin_Result(name, standin_NewHandle());
    if (result > 0) shapes()[result] = std::move(shape);
  }
  // The line is "name args =result" followed by the note. For example, a first sphere after a
  // clear with mode 0 and radius 2.5 logs "solsim_Object3DSphere 0,2.5 =1". A call without
  // arguments gets two spaces before "=".
  std::string line = name;
  line += ' ';
  line += args.text();
  line += " =";
  line += std::to_string(result);
  line += note;
  standin_Record(line.c_str());
  return result;
}

// Marked as an outline, so it stays empty and contributes no box to unions or registrations.
Shape outline(int32_t count, const double* xyz) {
  Shape s;
  s.kind = Shape::kOutline;
  s.outline = CPolygon3d(xyz, count);
  return s;
}

Shape body(const CPoint3d& low, const CPoint3d& high) {
  Shape s;
  s.box = CCube3d(low, high);
  s.empty = false;
  return s;
}

// For kMove, `axis` holds the offset instead of an axis. The factor 57.29577951308232 is 180/π, so
// an angle of π/2 is stored as 90 degrees.
Shape matrix(Shape::Kind kind, const CPoint3d& axis = CPoint3d(), double radians = 0.0) {
  Shape s;
  s.kind = kind;
  s.axis = axis;
  s.degrees = radians * 57.29577951308232;
  return s;
}

// Any handle that is not a matrix leaves the point as it is. So passing an outline or body as the
// matrix of a transform copies the object unchanged.
CPoint3d applied(const Shape& m, const CPoint3d& p) {
  switch (m.kind) {
    case Shape::kMove: return p + m.axis;
    case Shape::kTurn: return p.Drehung(m.axis, m.degrees);
    case Shape::kMirror: return CPoint3d(-p.x, p.y, p.z);
    default: return p;
  }
}

// The bounding box of `count` points.
Shape bounds(const CPoint3d* p, int count) {
  // Reads p[0] unconditionally, so `count` must be at least 1. The callers pass 8 corners, or an
  // outline already checked to be non-empty.
  CPoint3d low = p[0], high = p[0];
  for (int k = 1; k < count; ++k) {
    low = CPoint3d(std::fmin(low.x, p[k].x), std::fmin(low.y, p[k].y), std::fmin(low.z, p[k].z));
    high = CPoint3d(std::fmax(high.x, p[k].x), std::fmax(high.y, p[k].y), std::fmax(high.z, p[k].z));
  }
  return body(low, high);
}

// An unknown handle, or a handle without outline points (a body or a matrix), gives the default
// empty Shape.
Shape outlineBounds(int32_t handle) {
  const Shape* s = find(handle);
  const int count = s ? s->outline.GetPointCnt() : 0;
  if (count == 0) return Shape();
  std::vector<CPoint3d> p;
  for (int k = 0; k < count; ++k) p.push_back(*s->outline.GetPoint(k));
  return bounds(p.data(), count);
}

// A missing or empty first gives a copy of the second, or the empty Shape when the second is
// missing. A missing or empty second gives the first as it is. Otherwise the result keeps the
// first's kind, and its box is the two boxes joined by CCube3d's `+`.
Shape joined(int32_t a, int32_t b) {
  const Shape* first = find(a);
  const Shape* second = find(b);
  if (!first || first->empty) return second ? *second : Shape();
  if (!second || second->empty) return *first;
  Shape s = *first;
  s.box = first->box + second->box;
  return s;
}

// The note is " box" followed by the low and the high corner, or " box()" for an empty shape.
std::string boxNote(const Shape& s) {
  if (s.empty) return " box()";
  std::string note = " box";
  appendPoint(note, s.box.bottom.corner1);
  appendPoint(note, s.box.top.corner2);
  return note;
}

// Centred on the Z axis and standing on the XY plane: r 5 and h 20 span (-5,-5,0) to (5,5,20).
// Cones use the same box.
Shape cylinder(double r, double h) { return body(CPoint3d(-r, -r, 0), CPoint3d(r, r, h)); }

// Each point of a copy of the outline is replaced by the matrix applied to the original point. An
// unknown handle gives the empty Shape, and made() logs -1 in that case anyway.
Shape transformed2d(int32_t m, int32_t o) {
  const Shape* mat = find(m);
  const Shape* out = find(o);
  if (!mat || !out) return Shape();
  Shape s = *out;
  for (int k = 0; k < s.outline.GetPointCnt(); ++k) *s.outline.GetPoint(k) = applied(*mat, *out->outline.GetPoint(k));
  return s;
}

// Transforms all eight corners and takes a new axis-parallel box around them, so a turn can only
// grow the box. A box spanning ±1 in X and Y, turned 45° about Z, spans about ±1.4142.
Shape transformed3d(int32_t m, int32_t o) {
  const Shape* mat = find(m);
  const Shape* in = find(o);
  if (!mat || !in || in->empty) return Shape();
  double corners[8][3];
  in->box.GetDblArray(&corners);
  CPoint3d p[8];
  for (int k = 0; k < 8; ++k) p[k] = applied(*mat, CPoint3d(&corners[k]));
  return bounds(p, 8);
}

}  // namespace

// ---- 2D outlines --------------------------------------------------------------

KMX_EXPORT int32_t solsim_Object2DPolyArc(int32_t count, const double* xyz) {
  // All three polygon calls keep the given points as the new outline.
  return made("solsim_Object2DPolyArc", Args().i(count).points(count, xyz), outline(count, xyz));
}
KMX_EXPORT int32_t solsim_Object2DSimplePolyArcgon(int32_t count, const double* xyz) {
  return made("solsim_Object2DSimplePolyArcgon", Args().i(count).points(count, xyz), outline(count, xyz));
}
KMX_EXPORT int32_t solsim_Object2DConvexPolyArcgon(int32_t count, const double* xyz) {
  return made("solsim_Object2DConvexPolyArcgon", Args().i(count).points(count, xyz), outline(count, xyz));
}
KMX_EXPORT int32_t solsim_Object2DGraphicPolyArc(int32_t mode, int32_t object, int32_t a, double b, double c,
                                                 double d) {
  // The shape of `object` is copied unchanged under the new handle; the numeric arguments only
  // appear in the log.
  const Shape* s = find(object);
  return made("solsim_Object2DGraphicPolyArc", Args().i(mode).i(object).i(a).n(b).n(c).n(d), s ? *s : Shape(),
              {object});
}
KMX_EXPORT int32_t solsim_Object2DGraphicSimplePolyArcgon(int32_t mode, int32_t object, int32_t a, int32_t b,
                                                          double c, double d, double e) {
  const Shape* s = find(object);
  return made("solsim_Object2DGraphicSimplePolyArcgon", Args().i(mode).i(object).i(a).i(b).n(c).n(d).n(e),
              s ? *s : Shape(), {object});
}
// Only the first outline is kept; `second` is checked for being known but adds no points.
KMX_EXPORT int32_t solsim_Object2DGraphicUnion(int32_t mode, int32_t first, int32_t second) {
  const Shape* s = find(first);
  return made("solsim_Object2DGraphicUnion", Args().i(mode).i(first).i(second), s ? *s : Shape(), {first, second});
}
KMX_EXPORT int32_t solsim_TMatrix2DMirrorX() { return made("solsim_TMatrix2DMirrorX", Args(), matrix(Shape::kMirror)); }
KMX_EXPORT int32_t solsim_TMatrix2DRotation(double angle) {
  return made("solsim_TMatrix2DRotation", Args().n(angle), matrix(Shape::kTurn, CPoint3d(0, 0, 1), angle));
}
KMX_EXPORT int32_t solsim_TMatrix2DTranslation(double x, double y) {
  return made("solsim_TMatrix2DTranslation", Args().n(x).n(y), matrix(Shape::kMove, CPoint3d(x, y, 0)));
}
KMX_EXPORT int32_t solsim_Object2DTransform(int32_t matrix, int32_t object) {
  return made("solsim_Object2DTransform", Args().i(matrix).i(object), transformed2d(matrix, object),
              {matrix, object});
}

// ---- 3D bodies ----------------------------------------------------------------

KMX_EXPORT int32_t solsim_Object3DSphere(int32_t mode, double r) {
  return made("solsim_Object3DSphere", Args().i(mode).n(r), body(CPoint3d(-r, -r, -r), CPoint3d(r, r, r)));
}
KMX_EXPORT int32_t solsim_Object3DCylinder(int32_t mode, double radius, double height) {
  return made("solsim_Object3DCylinder", Args().i(mode).n(radius).n(height), cylinder(radius, height));
}
KMX_EXPORT int32_t solsim_Object3DCone(int32_t mode, double radius, double height) {
  return made("solsim_Object3DCone", Args().i(mode).n(radius).n(height), cylinder(radius, height));
}
KMX_EXPORT int32_t solsim_Object3DTruncCone(int32_t mode, double r1, double r2, double height) {
  return made("solsim_Object3DTruncCone", Args().i(mode).n(r1).n(r2).n(height),
              cylinder(std::fmax(r1, r2), height));
}
KMX_EXPORT int32_t solsim_Object3DConvexPrism(int32_t mode, int32_t outline, double height) {
  Shape s = outlineBounds(outline);
  // The box is rebuilt from the outline box's bottom and `height`; an unknown or empty outline
  // stays empty.
  if (!s.empty) s.box = CCube3d(s.box.bottom, height);
  return made("solsim_Object3DConvexPrism", Args().i(mode).i(outline).n(height), s, {outline});
}
KMX_EXPORT int32_t solsim_Object3DRotSym(int32_t mode, int32_t outline) {
  Shape s = outlineBounds(outline);
  if (!s.empty) {
    // The X extent comes from the outline, and the radius is the larger absolute Y of its box. An
    // outline from Y 2 to 5 and X 0 to 10 gives r = 5, and a box from (0,-5,-5) to (10,5,5).
    const double r = std::fmax(std::fabs(s.box.bottom.corner1.y), std::fabs(s.box.top.corner2.y));
    s = body(CPoint3d(s.box.bottom.corner1.x, -r, -r), CPoint3d(s.box.top.corner2.x, r, r));
  }
  return made("solsim_Object3DRotSym", Args().i(mode).i(outline), s, {outline});
}
KMX_EXPORT int32_t solsim_Object3DUnion(int32_t mode, int32_t first, int32_t second) {
  return made("solsim_Object3DUnion", Args().i(mode).i(first).i(second), joined(first, second), {first, second});
}
KMX_EXPORT int32_t solsim_Object3DSubtraction(int32_t mode, int32_t first, int32_t second) {
  const Shape* s = find(first);
  // The result keeps the first object's shape unchanged; the second only has to be a known handle.
  return made("solsim_Object3DSubtraction", Args().i(mode).i(first).i(second), s ? *s : Shape(), {first, second});
}
KMX_EXPORT int32_t solsim_TMatrix3DMirrorX() { return made("solsim_TMatrix3DMirrorX", Args(), matrix(Shape::kMirror)); }
KMX_EXPORT int32_t solsim_TMatrix3DRotationX(double angle) {
  return made("solsim_TMatrix3DRotationX", Args().n(angle), matrix(Shape::kTurn, CPoint3d(1, 0, 0), angle));
}
KMX_EXPORT int32_t solsim_TMatrix3DRotationY(double angle) {
  return made("solsim_TMatrix3DRotationY", Args().n(angle), matrix(Shape::kTurn, CPoint3d(0, 1, 0), angle));
}
KMX_EXPORT int32_t solsim_TMatrix3DRotationZ(double angle) {
  return made("solsim_TMatrix3DRotationZ", Args().n(angle), matrix(Shape::kTurn, CPoint3d(0, 0, 1), angle));
}
KMX_EXPORT int32_t solsim_TMatrix3DTranslation(double x, double y, double z) {
  return made("solsim_TMatrix3DTranslation", Args().n(x).n(y).n(z), matrix(Shape::kMove, CPoint3d(x, y, z)));
}
KMX_EXPORT int32_t solsim_Object3DTransform(int32_t matrix, int32_t object) {
  return made("solsim_Object3DTransform", Args().i(matrix).i(object), transformed3d(matrix, object),
              {matrix, object});
}

// ---- Registration -------------------------------------------------------------

KMX_EXPORT int32_t solsim_MillTool(int32_t slot, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  // The new handle holds an empty Shape. Only `b` and `d` are checked as handles, and the note
  // shows the box of their bodies joined.
  return made("solsim_MillTool", Args().i(slot).i(a).i(b).i(c).i(d).i(e), Shape(), {b, d}, boxNote(joined(b, d)));
}
KMX_EXPORT int32_t solsim_TurnTool(int32_t slot, int32_t a, int32_t b, int32_t c, int32_t direction, int32_t d,
                                   int32_t e, double f, int32_t g, double h) {
  // Handles b, c, d, e and g are checked, but the box note comes from e and g alone.
  return made("solsim_TurnTool", Args().i(slot).i(a).i(b).i(c).i(direction).i(d).i(e).n(f).i(g).n(h), Shape(),
              {b, c, d, e, g}, boxNote(joined(e, g)));
}
KMX_EXPORT int32_t solsim_MillFixture(int32_t kind, int32_t vise, int32_t number) {
  const Shape* s = find(vise);
  // A vise handle that holds an outline or matrix, or is unknown, notes " box()".
  return made("solsim_MillFixture", Args().i(kind).i(vise).i(number), Shape(), {vise}, boxNote(s ? *s : Shape()));
}
KMX_EXPORT int32_t solsim_TurnFixture2(int32_t kind, int32_t outline, int32_t count, double a, double b, double c,
                                       double d, int32_t e, int32_t f, int32_t body, int32_t flag) {
  const Shape* s = find(body);
  return made("solsim_TurnFixture2", Args().i(kind).i(outline).i(count).n(a).n(b).n(c).n(d).i(e).i(f).i(body).i(flag),
              Shape(), {outline, body}, boxNote(s ? *s : Shape()));
}
