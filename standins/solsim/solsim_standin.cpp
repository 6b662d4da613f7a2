// Stand-in of the outside solid-modelling library: records every call with
// its arguments and its result into the shared call log. Objects and
// matrices are handles 1, 2, ... counted from the log's last clear; 0 is the
// empty object. A handle that was never given out makes the call fail with
// -1, and a result set for a function's name replaces its handle, so that
// tests can make any call fail.
#include <cstdio>
#include <string>

#include "standins/view3d/call_log.h"

namespace {

std::string format(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string points(int32_t count, const double* xyz) {
  std::string text;
  for (int32_t i = 0; i < count; ++i)
    text += "(" + format(xyz[3 * i]) + " " + format(xyz[3 * i + 1]) + " " + format(xyz[3 * i + 2]) + ")";
  return text;
}

bool known(int32_t handle) { return handle >= 0 && handle <= standin_LastHandle(); }

// Records "name args =result"; the result is a new handle unless an object
// argument is unknown or the test set one for the name.
int32_t made(const char* name, const std::string& args, std::initializer_list<int32_t> objects = {}) {
  int32_t result = 0;
  for (int32_t h : objects)
    if (!known(h)) result = -1;
  if (result == 0) result = standin_Result(name, standin_NewHandle());
  const std::string line = std::string(name) + " " + args + " =" + std::to_string(result);
  standin_Record(line.c_str());
  return result;
}

std::string list(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : ",") + p;
  return text;
}

std::string n(double v) { return format(v); }
std::string i(int32_t v) { return std::to_string(v); }

}  // namespace

// ---- 2D outlines --------------------------------------------------------------

KMX_EXPORT int32_t solsim_Object2DPolyArc(int32_t count, const double* xyz) {
  return made("solsim_Object2DPolyArc", i(count) + "," + points(count, xyz));
}
KMX_EXPORT int32_t solsim_Object2DSimplePolyArcgon(int32_t count, const double* xyz) {
  return made("solsim_Object2DSimplePolyArcgon", i(count) + "," + points(count, xyz));
}
KMX_EXPORT int32_t solsim_Object2DConvexPolyArcgon(int32_t count, const double* xyz) {
  return made("solsim_Object2DConvexPolyArcgon", i(count) + "," + points(count, xyz));
}
KMX_EXPORT int32_t solsim_Object2DGraphicPolyArc(int32_t mode, int32_t object, int32_t a, double b, double c,
                                                 double d) {
  return made("solsim_Object2DGraphicPolyArc", list({i(mode), i(object), i(a), n(b), n(c), n(d)}), {object});
}
KMX_EXPORT int32_t solsim_Object2DGraphicSimplePolyArcgon(int32_t mode, int32_t object, int32_t a, int32_t b,
                                                          double c, double d, double e) {
  return made("solsim_Object2DGraphicSimplePolyArcgon", list({i(mode), i(object), i(a), i(b), n(c), n(d), n(e)}),
              {object});
}
KMX_EXPORT int32_t solsim_Object2DGraphicUnion(int32_t mode, int32_t first, int32_t second) {
  return made("solsim_Object2DGraphicUnion", list({i(mode), i(first), i(second)}), {first, second});
}
KMX_EXPORT int32_t solsim_TMatrix2DMirrorX() { return made("solsim_TMatrix2DMirrorX", ""); }
KMX_EXPORT int32_t solsim_TMatrix2DRotation(double angle) { return made("solsim_TMatrix2DRotation", n(angle)); }
KMX_EXPORT int32_t solsim_TMatrix2DTranslation(double x, double y) {
  return made("solsim_TMatrix2DTranslation", list({n(x), n(y)}));
}
KMX_EXPORT int32_t solsim_Object2DTransform(int32_t matrix, int32_t object) {
  return made("solsim_Object2DTransform", list({i(matrix), i(object)}), {matrix, object});
}

// ---- 3D bodies ----------------------------------------------------------------

KMX_EXPORT int32_t solsim_Object3DSphere(int32_t mode, double radius) {
  return made("solsim_Object3DSphere", list({i(mode), n(radius)}));
}
KMX_EXPORT int32_t solsim_Object3DCylinder(int32_t mode, double radius, double height) {
  return made("solsim_Object3DCylinder", list({i(mode), n(radius), n(height)}));
}
KMX_EXPORT int32_t solsim_Object3DCone(int32_t mode, double radius, double height) {
  return made("solsim_Object3DCone", list({i(mode), n(radius), n(height)}));
}
KMX_EXPORT int32_t solsim_Object3DTruncCone(int32_t mode, double r1, double r2, double height) {
  return made("solsim_Object3DTruncCone", list({i(mode), n(r1), n(r2), n(height)}));
}
KMX_EXPORT int32_t solsim_Object3DConvexPrism(int32_t mode, int32_t outline, double height) {
  return made("solsim_Object3DConvexPrism", list({i(mode), i(outline), n(height)}), {outline});
}
KMX_EXPORT int32_t solsim_Object3DRotSym(int32_t mode, int32_t outline) {
  return made("solsim_Object3DRotSym", list({i(mode), i(outline)}), {outline});
}
KMX_EXPORT int32_t solsim_Object3DUnion(int32_t mode, int32_t first, int32_t second) {
  return made("solsim_Object3DUnion", list({i(mode), i(first), i(second)}), {first, second});
}
KMX_EXPORT int32_t solsim_Object3DSubtraction(int32_t mode, int32_t first, int32_t second) {
  return made("solsim_Object3DSubtraction", list({i(mode), i(first), i(second)}), {first, second});
}
KMX_EXPORT int32_t solsim_TMatrix3DMirrorX() { return made("solsim_TMatrix3DMirrorX", ""); }
KMX_EXPORT int32_t solsim_TMatrix3DRotationX(double angle) { return made("solsim_TMatrix3DRotationX", n(angle)); }
KMX_EXPORT int32_t solsim_TMatrix3DRotationY(double angle) { return made("solsim_TMatrix3DRotationY", n(angle)); }
KMX_EXPORT int32_t solsim_TMatrix3DRotationZ(double angle) { return made("solsim_TMatrix3DRotationZ", n(angle)); }
KMX_EXPORT int32_t solsim_TMatrix3DTranslation(double x, double y, double z) {
  return made("solsim_TMatrix3DTranslation", list({n(x), n(y), n(z)}));
}
KMX_EXPORT int32_t solsim_Object3DTransform(int32_t matrix, int32_t object) {
  return made("solsim_Object3DTransform", list({i(matrix), i(object)}), {matrix, object});
}

// ---- Registration -------------------------------------------------------------

KMX_EXPORT int32_t solsim_MillTool(int32_t slot, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  return made("solsim_MillTool", list({i(slot), i(a), i(b), i(c), i(d), i(e)}), {b, d});
}
KMX_EXPORT int32_t solsim_TurnTool(int32_t slot, int32_t a, int32_t b, int32_t c, int32_t direction, int32_t d,
                                   int32_t e, double f, int32_t g, double h) {
  return made("solsim_TurnTool", list({i(slot), i(a), i(b), i(c), i(direction), i(d), i(e), n(f), i(g), n(h)}),
              {b, c, d, e, g});
}
KMX_EXPORT int32_t solsim_MillFixture(int32_t kind, int32_t vise, int32_t number) {
  return made("solsim_MillFixture", list({i(kind), i(vise), i(number)}), {vise});
}
KMX_EXPORT int32_t solsim_TurnFixture2(int32_t kind, int32_t outline, int32_t count, double a, double b, double c,
                                       double d, int32_t e, int32_t f, int32_t body, int32_t flag) {
  return made("solsim_TurnFixture2",
              list({i(kind), i(outline), i(count), n(a), n(b), n(c), n(d), i(e), i(f), i(body), i(flag)}),
              {outline, body});
}
