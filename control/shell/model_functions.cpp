// The functions of the 3D model language: outlines, bodies and
// transformations made by the solid-modelling library, the registration of
// tools, fixtures and the tailstock, and a little arithmetic.
#include <cmath>
#include <cstring>

#include "control/shell/global_blocks.h"
#include "control/shell/model_definitions.h"
#include "control/shell/model_language.h"
#include "control/shell/util.h"
#include "control/shell/view3d.h"

namespace {

using Args = std::vector<ModelValue>;

constexpr f64 kRadiansPerDegree = 3.141592653589793 / 180;
constexpr f64 kDegreesPerRadian = 57.29577951308232;

// Integers the library takes are the numbers truncated.
i32 whole(const ModelValue& v) { return util_RoundToI32(std::trunc(v.number)); }
// Lengths pass through v3d_ModelLength, so with an inch default a written 2 reaches the library as
// 50.8; angles are written in degrees and `rad` turns 90 into about 1.5708.
f64 len(const ModelValue& v) { return v3d_ModelLength(v.number); }
f64 rad(const ModelValue& v) { return v.number * kRadiansPerDegree; }
i32 count(const ModelValue& v) { return i32(v.pointCount()); }

// Always true, so it can close a chain of && checks in the arithmetic functions.
bool number(f64 value, ModelValue& r) {
  r.kind = MODEL_NUMBER;
  r.number = value;
  return true;
}

// A handle from the library: negative is a failure.
bool object(i32 handle, ModelValue& r) {
  r.kind = MODEL_OBJECT;
  r.object = handle;
  return handle >= 0;
}

// A negative registration result short-circuits before `number`, so `r` keeps whatever it held; a
// non-negative one becomes the statement's number value.
bool registered(i32 result, ModelValue& r) { return result >= 0 && number(result, r); }

// ---- Outlines -------------------------------------------------------------------

bool DefinePoints(const Args& a, ModelValue& r) {
  // `matches` has already made sure that "*" got only numbers, a multiple of three of them; 768
  // numbers would be 256 points and are refused. Every number is stored as a length in mm.
  if (a.size() / 3 > 255) return false;  // the count is a byte
  r.kind = MODEL_POINTS;
  for (const ModelValue& v : a) r.points.push_back(len(v));
  return true;
}

bool PolyLine(const Args& a, ModelValue& r) {
  // The plain outline is made first; a negative handle stops the chain before the graphic call,
  // and `r` stays untouched.
  const i32 line = g_solsim.Object2DPolyArc(count(a[0]), a[0].points.data());
  return line >= 0 && object(g_solsim.Object2DGraphicPolyArc(0, line, whole(a[1]), 0.0, 0.0, 0.0), r);
}

bool SimplePolygon(const Args& a, ModelValue& r) {
  return object(g_solsim.Object2DSimplePolyArcgon(count(a[0]), a[0].points.data()), r);
}

bool ConvexPolygon(const Args& a, ModelValue& r) {
  return object(g_solsim.Object2DConvexPolyArcgon(count(a[0]), a[0].points.data()), r);
}

// The outline made by `make`, drawn with the two numbers.
bool GraphicPolygon(i32 (*make)(i32, const f64*), const Args& a, ModelValue& r) {
  // `make` is either the simple or the convex outline builder; the drawing numbers a[1] and a[2]
  // are truncated to integers.
  const i32 outline = make(count(a[0]), a[0].points.data());
  return outline >= 0 &&
         object(g_solsim.Object2DGraphicSimplePolyArcgon(0, outline, whole(a[1]), whole(a[2]), 1.0, 0.2, 0.0), r);
}
bool SimplePolygonGraphic(const Args& a, ModelValue& r) {
  return GraphicPolygon(g_solsim.Object2DSimplePolyArcgon, a, r);
}
bool ConvexPolygonGraphic(const Args& a, ModelValue& r) {
  return GraphicPolygon(g_solsim.Object2DConvexPolyArcgon, a, r);
}

bool Union2d(const Args& a, ModelValue& r) {
  return object(g_solsim.Object2DGraphicUnion(0, a[0].object, a[1].object), r);
}

// A failed matrix leaves the outline untransformed and `r` unchanged.
bool Transform2d(i32 matrix, i32 outline, ModelValue& r) {
  return matrix >= 0 && object(g_solsim.Object2DTransform(matrix, outline), r);
}
bool MirrorX2d(const Args& a, ModelValue& r) { return Transform2d(g_solsim.TMatrix2DMirrorX(), a[0].object, r); }
bool Rotation2d(const Args& a, ModelValue& r) {
  return Transform2d(g_solsim.TMatrix2DRotation(rad(a[1])), a[0].object, r);
}
bool Translation2d(const Args& a, ModelValue& r) {
  return Transform2d(g_solsim.TMatrix2DTranslation(len(a[1]), len(a[2])), a[0].object, r);
}

// ---- Bodies ---------------------------------------------------------------------

bool Sphere(const Args& a, ModelValue& r) { return object(g_solsim.Object3DSphere(0, len(a[0])), r); }
bool Cylinder(const Args& a, ModelValue& r) {
  return object(g_solsim.Object3DCylinder(0, len(a[0]), len(a[1])), r);
}
bool Cone(const Args& a, ModelValue& r) { return object(g_solsim.Object3DCone(0, len(a[0]), len(a[1])), r); }
bool TruncCone(const Args& a, ModelValue& r) {
  return object(g_solsim.Object3DTruncCone(0, len(a[0]), len(a[1]), len(a[2])), r);
}

// A negative outline handle is handed back as it is, so the caller's `object` sees the failure.
i32 prism(i32 pointCount, const f64* points, f64 height) {
  const i32 outline = g_solsim.Object2DConvexPolyArcgon(pointCount, points);
  return outline < 0 ? outline : g_solsim.Object3DConvexPrism(0, outline, height);
}
bool ConvexPrism(const Args& a, ModelValue& r) {
  return object(prism(count(a[0]), a[0].points.data(), len(a[1])), r);
}

// Turned about the axis; an outline whose first two points lie at the
// origin gives no body (handle 0).
bool RotationSymmetrical(const Args& a, ModelValue& r) {
  // Points are stored as three numbers each, so indices 0, 1, 3 and 4 are the first two
  // coordinates of the first two points. If all of them are zero, handle 0 is stored and the call
  // still succeeds.
  const std::vector<f64>& p = a[0].points;
  bool any = false;
  for (size_t i : {0, 1, 3, 4})
    if (i < p.size() && p[i] != 0.0) any = true;
  if (!any) return object(0, r);
  const i32 outline = g_solsim.Object2DSimplePolyArcgon(count(a[0]), p.data());
  return outline >= 0 && object(g_solsim.Object3DRotSym(0, outline), r);
}

bool Union3d(const Args& a, ModelValue& r) { return object(g_solsim.Object3DUnion(0, a[0].object, a[1].object), r); }
bool Subtraction3d(const Args& a, ModelValue& r) {
  return object(g_solsim.Object3DSubtraction(0, a[0].object, a[1].object), r);
}

// A negative matrix handle is passed on in place of a body handle, so the failure reaches `object`
// or the next check.
i32 moved(i32 matrix, i32 body) { return matrix < 0 ? matrix : g_solsim.Object3DTransform(matrix, body); }
i32 translated(i32 body, f64 x, f64 y, f64 z) { return moved(g_solsim.TMatrix3DTranslation(x, y, z), body); }
bool MirrorX3d(const Args& a, ModelValue& r) { return object(moved(g_solsim.TMatrix3DMirrorX(), a[0].object), r); }
bool RotationX3d(const Args& a, ModelValue& r) {
  return object(moved(g_solsim.TMatrix3DRotationX(rad(a[1])), a[0].object), r);
}
bool RotationY3d(const Args& a, ModelValue& r) {
  return object(moved(g_solsim.TMatrix3DRotationY(rad(a[1])), a[0].object), r);
}
bool RotationZ3d(const Args& a, ModelValue& r) {
  return object(moved(g_solsim.TMatrix3DRotationZ(rad(a[1])), a[0].object), r);
}
bool Translation3d(const Args& a, ModelValue& r) {
  return object(translated(a[0].object, len(a[1]), len(a[2]), len(a[3])), r);
}

// ---- Registration ---------------------------------------------------------------

bool MillTool(const Args& a, ModelValue& r) {
  return registered(
      g_solsim.MillTool(g_modelHolderIndex, whole(a[0]), a[1].object, whole(a[2]), a[3].object, whole(a[4])), r);
}

const ModelValue* numberVariable(const char* name) {
  const ModelValue* v = v3d_FindModelVariable(name);
  return v && v->kind == MODEL_NUMBER ? v : nullptr;
}

// TURNTOOL(a, outline b, c, d, body e, f, body g, h). A tool of type 9 is
// registered twice: moved along the first axis by its cut length (towards
// minus for cut type 3, plus for 4), and as it is, in two holder slots that
// the turning direction orders.
bool TurnTool(const Args& a, ModelValue& r) {
  // TOOLTYPE must be assigned by an earlier line of the same section, because the variables are
  // cleared after each section. A missing or non-number TOOLTYPE fails the statement.
  const ModelValue* type = numberVariable("TOOLTYPE");
  if (!type) return false;
  const i32 direction = g_view3dTurnDirection ? 1 : -1;
  // The signature "NOOOONON" puts objects at a[1]-a[4] and a[6], and numbers at a[0], a[5] and
  // a[7].
  const i32 objects[5] = {a[1].object, a[2].object, a[3].object, a[4].object, a[6].object};
  auto turnTool = [&](i32 slot, const i32 (&o)[5]) {
    return g_solsim.TurnTool(slot, whole(a[0]), o[0], o[1], direction, o[2], o[3], a[5].number, o[4], a[7].number);
  };
  i32 regularSlot = g_modelHolderIndex;
  if (type->number == 9) {
    const ModelValue* cutType = numberVariable("CUTTYPE");
    const ModelValue* cutLength = numberVariable("CUTLENGTH");
    if (!cutType || !cutLength) return false;
    // With CUTTYPE 3 and CUTLENGTH 10 on a metric default the offset is -10 mm; with CUTTYPE 4 it
    // is +10; any other cut type gives no shift.
    const f64 offset = cutType->number == 3 ? -len(*cutLength) : cutType->number == 4 ? len(*cutLength) : 0.0;
    i32 shifted[5];
    const i32 outlineShift = g_solsim.TMatrix2DTranslation(offset, 0.0);
    const i32 bodyShift = g_solsim.TMatrix3DTranslation(offset, 0.0, 0.0);
    if (outlineShift < 0 || bodyShift < 0) return false;
    // The first three handles are outlines and take the 2D matrix; the last two are bodies and
    // take the 3D one. A body handle of 0 stays 0 and is not transformed.
    for (int i = 0; i < 3; ++i) shifted[i] = g_solsim.Object2DTransform(outlineShift, objects[i]);
    for (int i = 3; i < 5; ++i) shifted[i] = objects[i] ? g_solsim.Object3DTransform(bodyShift, objects[i]) : 0;
    for (i32 h : shifted)
      if (h < 0) return false;
    // When the turning direction is set, the shifted tool goes to holder + g_view3dToolSetting and
    // the unshifted one to the holder itself; otherwise the two slots swap.
    const i32 otherSlot = g_modelHolderIndex + g_view3dToolSetting;
    if (turnTool(g_view3dTurnDirection ? otherSlot : g_modelHolderIndex, shifted) < 0) return false;
    regularSlot = g_view3dTurnDirection ? g_modelHolderIndex : otherSlot;
  }
  return registered(turnTool(regularSlot, objects), r);
}

// The workpiece of the setting block, in mm.
struct Workpiece {
  f64 low[2], high[2];  // x and y
  f64 top, offset;
};
Workpiece workpiece() {
  // Setting-block longs are in ten-thousandths of a mm: 250000 becomes 25.0.
  auto mm = [](u32 n) { return g_aset->L(n) / 10000.0; };
  return {{mm(16) - mm(22), mm(17) - mm(23)}, {mm(16) + mm(19), mm(17) + mm(20)}, mm(18) - mm(25), mm(26)};
}

// A box of the vise: the outline from along a to b and across lo to hi made a
// prism of `height`, moved up to z. The outline runs counter-clockwise
// whichever way the bar runs.
i32 viseBox(int axis, f64 a, f64 b, f64 lo, f64 hi, f64 height, f64 z) {
  // For axis 0 the bar runs along x: with a=0, b=100, lo=-5 and hi=5 the corners are (0,-5),
  // (100,-5), (100,5), (0,5). Axis 1 swaps the roles of x and y. The z of every point stays 0.
  const f64 xs[2][4] = {{a, b, b, a}, {lo, hi, hi, lo}};
  const f64 ys[2][4] = {{lo, lo, hi, hi}, {a, a, b, b}};
  f64 points[12] = {};
  for (int i = 0; i < 4; ++i) points[3 * i] = xs[axis][i], points[3 * i + 1] = ys[axis][i];
  return translated(prism(4, points, height), 0.0, 0.0, z);
}

// The vise of a milling machine: two jaws (the fixture objects) on a slotted
// bar running along X (axis 0) or Y (axis 1) under the workpiece.
bool MillFixture(int axis, const Args& a, ModelValue& r) {
  static const char* const kJaws[2][2] = {{"FIXTURELEFT", "FIXTURERIGHT"}, {"FIXTURETOP", "FIXTUREBOTTOM"}};
  const ModelValue* jaw1 = v3d_FindModelVariable(kJaws[axis][0]);
  const ModelValue* jaw2 = v3d_FindModelVariable(kJaws[axis][1]);
  if (!jaw1 || !jaw2 || jaw1->kind != MODEL_OBJECT || jaw2->kind != MODEL_OBJECT || !g_aset) return false;
  f64 size[5];
  const char* const kSizes[5] = {"JAWLENGTH", "JAWWIDTH", "BARWIDTH", "BARSLOTWIDTH", "BARDEPTH"};
  for (int i = 0; i < 5; ++i) {
    const ModelValue* v = numberVariable(kSizes[i]);
    if (!v) return false;
    size[i] = len(*v);
  }
  const f64 jl = size[0], jw = size[1], bw = size[2], bs = size[3], bd = size[4];
  const Workpiece w = workpiece();
  // The other of the two axes, the one across the bar.
  const int across = 1 - axis;
  // 1.
  const f64 centre = w.low[across] - w.offset + jw / 2;
  // The bar reaches half a jaw length plus 10 mm beyond the workpiece at each end.
  const f64 from = w.low[axis] - jl / 2 - 10, to = w.high[axis] + jl / 2 + 10;
  // 2.
  const i32 strip1 = viseBox(axis, from, to, centre - bw / 2, centre - bs / 2, bd, w.top - bd);
  const i32 strip2 = strip1 < 0 ? strip1 : viseBox(axis, from, to, centre + bs / 2, centre + bw / 2, bd, w.top - bd);
  // 3.
  const i32 plate = strip2 < 0 ? strip2 : viseBox(axis, from, to, centre - bw / 2, centre + bw / 2, 10, w.top - bd - 10);
  if (plate < 0) return false;
  // 4.
  f64 at[2][2];
  // The jaws stand at the low and high ends of the workpiece along the bar, both at the low edge
  // less the offset across it, raised to the top.
  at[0][axis] = w.low[axis], at[1][axis] = w.high[axis];
  at[0][across] = at[1][across] = w.low[across] - w.offset;
  const i32 first = translated(jaw1->object, at[0][0], at[0][1], w.top);
  const i32 second = first < 0 ? first : translated(jaw2->object, at[1][0], at[1][1], w.top);
  if (second < 0) return false;
  // 5.
  const i32 u1 = g_solsim.Object3DUnion(0, first, second);
  const i32 u2 = u1 < 0 ? u1 : g_solsim.Object3DUnion(0, strip1, strip2);
  const i32 u3 = u2 < 0 ? u2 : g_solsim.Object3DUnion(0, u1, plate);
  const i32 vise = u3 < 0 ? u3 : g_solsim.Object3DUnion(0, u3, u2);
  // 6.
  return vise >= 0 && registered(g_solsim.MillFixture(1, vise, whole(a[0])), r);
}
bool MillFixtureX(const Args& a, ModelValue& r) { return MillFixture(0, a, r); }
bool MillFixtureY(const Args& a, ModelValue& r) { return MillFixture(1, a, r); }

// The chuck: the outline and n jaws moved to the workpiece's face and
// diameter, the jaws spread evenly about the axis.
bool TurnFixture(const Args& a, ModelValue& r) {
  const i32 jaws = whole(a[1]);
  // The jaw count divides the circle, so 0 is refused before the division below.
  if (jaws < 1 || jaws > 255 || !g_aset) return false;  // the jaws divide the circle
  // Every point is shifted by the face along the first coordinate and by the diameter along the
  // second; a trailing partial triple stays unshifted.
  const f64 face = (g_aset->L(18) + g_aset->L(21) - g_aset->L(27)) / 10000.0;
  const f64 diameter = g_aset->L(22) / 10000.0;
  std::vector<f64> points = a[0].points;
  for (size_t i = 0; i + 2 < points.size(); i += 3) points[i] += face, points[i + 1] += diameter;
  const i32 outline = g_solsim.Object2DSimplePolyArcgon(count(a[0]), points.data());
  const i32 jaw = outline < 0 ? outline : translated(a[5].object, face, diameter, 0.0);
  i32 all = jaw;
  for (i32 i = 1; i <= jaws && all >= 0; ++i) {
    // Copies are spread evenly starting at 60 degrees: three jaws land at 60, 180 and 300 degrees.
    // The first copy starts the union and each later one is added to it.
    const f64 angle = (i - 1) * 6.283185307179586 / jaws + 1.0471975511965976;
    const i32 copy = moved(g_solsim.TMatrix3DRotationX(angle), jaw);
    all = copy < 0 || i == 1 ? copy : g_solsim.Object3DUnion(0, all, copy);
  }
  if (all < 0) return false;
  // The fifth argument is passed twice, unchanged as a plain number; a[2] and a[3] go over as
  // radians.
  const f64 k = a[4].number;
  return registered(g_solsim.TurnFixture2(1, outline, jaws, rad(a[2]), rad(a[3]), k, k, 0, 0, all, 0), r);
}

bool TurnTailstock(const Args& a, ModelValue& r) {
  const i32 outline = g_solsim.Object2DSimplePolyArcgon(count(a[0]), a[0].points.data());
  const i32 body = outline < 0 ? outline : g_solsim.Object3DRotSym(0, outline);
  return body >= 0 && registered(g_solsim.TurnFixture2(2, outline, 1, 0.0, 0.017453292519943295, a[1].number,
                                                       a[2].number, 1, 0, body, g_modelTailstockFlag),
                                 r);
}

// ---- Arithmetic -----------------------------------------------------------------

bool Addition(const Args& a, ModelValue& r) { return number(a[0].number + a[1].number, r); }
bool Subtraction(const Args& a, ModelValue& r) { return number(a[0].number - a[1].number, r); }
bool Multiplication(const Args& a, ModelValue& r) { return number(a[0].number * a[1].number, r); }
// A zero divisor fails the statement instead of producing an infinity.
bool Division(const Args& a, ModelValue& r) { return a[1].number != 0.0 && number(a[0].number / a[1].number, r); }
bool Sine(const Args& a, ModelValue& r) { return number(std::sin(rad(a[0])), r); }
bool Cosine(const Args& a, ModelValue& r) { return number(std::cos(rad(a[0])), r); }
// Keeps asin and acos inside their domain; their results come back in degrees, so ARCUSSINUS(0.5)
// gives 30.
bool InUnitRange(const ModelValue& v) { return v.number >= -1.0 && v.number <= 1.0; }
bool ArcSine(const Args& a, ModelValue& r) {
  return InUnitRange(a[0]) && number(std::asin(a[0].number) * kDegreesPerRadian, r);
}
bool ArcCosine(const Args& a, ModelValue& r) {
  return InUnitRange(a[0]) && number(std::acos(a[0].number) * kDegreesPerRadian, r);
}
bool ArcTangent(const Args& a, ModelValue& r) { return number(std::atan(a[0].number) * kDegreesPerRadian, r); }
bool SquareRoot(const Args& a, ModelValue& r) { return a[0].number >= 0.0 && number(std::sqrt(a[0].number), r); }

// Names are compared with the upper-cased statement tokens. Each signature letter checks one
// argument, N for number, P for points and O for object, and "*" takes any multiple of three
// numbers. The names are kept exactly as the definition files spell them.
constexpr ModelFunction kFunctions[] = {
    {"DEFINEPOINTS", "*", DefinePoints},
    {"POLYLINE", "PN", PolyLine},
    {"SIMPLEPOLYGON", "P", SimplePolygon},
    {"SIMPLEPOLYGONGRAPHIC", "PNN", SimplePolygonGraphic},
    {"CONVEXPOLYGON", "P", ConvexPolygon},
    {"CONVEXPOLYGONGRAPHIC", "PNN", ConvexPolygonGraphic},
    {"2DUNION", "OO", Union2d},
    {"2DMIRRORX", "O", MirrorX2d},
    {"2DROTATION", "ON", Rotation2d},
    {"2DTRANSLATION", "ONN", Translation2d},
    {"SPHERE", "N", Sphere},
    {"CYLINDER", "NN", Cylinder},
    {"CONE", "NN", Cone},
    {"TRUNCCONE", "NNN", TruncCone},
    {"CONVEXPRISM", "PN", ConvexPrism},
    {"ROTATIONSYMETRICAL", "P", RotationSymmetrical},
    {"3DUNION", "OO", Union3d},
    {"3DSUBTRACTION", "OO", Subtraction3d},
    {"3DMIRRORX", "O", MirrorX3d},
    {"3DROTATIONX", "ON", RotationX3d},
    {"3DROTATIONY", "ON", RotationY3d},
    {"3DROTATIONZ", "ON", RotationZ3d},
    {"3DTRANSLATION", "ONNN", Translation3d},
    {"MILLTOOL", "NONON", MillTool},
    {"TURNTOOL", "NOOOONON", TurnTool},
    {"MILLFIXTUREX", "N", MillFixtureX},
    {"MILLFIXTUREY", "N", MillFixtureY},
    {"TURNFIXTURE", "PNNNNO", TurnFixture},
    {"TURNTAILSTOCK", "PNN", TurnTailstock},
    {"ADDITION", "NN", Addition},
    {"SUBTRACTION", "NN", Subtraction},
    {"MULTIPLICATION", "NN", Multiplication},
    {"DIVISION", "NN", Division},
    {"SINUS", "N", Sine},
    {"COSINUS", "N", Cosine},
    {"ARCUSSINUS", "N", ArcSine},
    {"ARCCOSINUS", "N", ArcCosine},
    {"ARCUSTANGENS", "N", ArcTangent},
    {"SQUAREROOT", "N", SquareRoot},
};
// Adding or removing an entry without changing this count stops the build.
static_assert(std::size(kFunctions) == 39);

}  // namespace

// A linear search for an exact, case-sensitive match; null means the token is a variable name or a
// number, not a function.
const ModelFunction* v3d_FindModelFunction(const char* name) {
  for (const ModelFunction& f : kFunctions)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}
