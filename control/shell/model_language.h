// Inside the 3D model definitions: the values of the language, the bound
// functions of the solid-modelling library, and the function table that
// model_functions.cpp holds for the statements of model_definitions.cpp.
#pragma once
#include <string>
#include <vector>

#include "platform/sys/types.h"

enum ModelKind : u8 { MODEL_NUMBER = 1, MODEL_POINTS = 2, MODEL_OBJECT = 3 };

// A named variable or an argument: a number, a point list (x, y, z triples)
// or an object handle of the library.
struct ModelValue {
  std::string name;
  ModelKind kind = MODEL_NUMBER;
  f64 number = 0.0;
  std::vector<f64> points;
  i32 object = 0;
  u32 pointCount() const { return u32(points.size() / 3); }
};

// The library's functions; a negative result is a failure.
struct SolsimLibrary {
  i32 (*Object2DPolyArc)(i32, const f64*) = nullptr;
  i32 (*Object2DSimplePolyArcgon)(i32, const f64*) = nullptr;
  i32 (*Object2DConvexPolyArcgon)(i32, const f64*) = nullptr;
  i32 (*Object2DGraphicPolyArc)(i32, i32, i32, f64, f64, f64) = nullptr;
  i32 (*Object2DGraphicSimplePolyArcgon)(i32, i32, i32, i32, f64, f64, f64) = nullptr;
  i32 (*Object2DGraphicUnion)(i32, i32, i32) = nullptr;
  i32 (*TMatrix2DMirrorX)() = nullptr;
  i32 (*TMatrix2DRotation)(f64) = nullptr;
  i32 (*TMatrix2DTranslation)(f64, f64) = nullptr;
  i32 (*Object2DTransform)(i32, i32) = nullptr;
  i32 (*Object3DSphere)(i32, f64) = nullptr;
  i32 (*Object3DCylinder)(i32, f64, f64) = nullptr;
  i32 (*Object3DCone)(i32, f64, f64) = nullptr;
  i32 (*Object3DTruncCone)(i32, f64, f64, f64) = nullptr;
  i32 (*Object3DConvexPrism)(i32, i32, f64) = nullptr;
  i32 (*Object3DRotSym)(i32, i32) = nullptr;
  i32 (*Object3DUnion)(i32, i32, i32) = nullptr;
  i32 (*Object3DSubtraction)(i32, i32, i32) = nullptr;
  i32 (*TMatrix3DMirrorX)() = nullptr;
  i32 (*TMatrix3DRotationX)(f64) = nullptr;
  i32 (*TMatrix3DRotationY)(f64) = nullptr;
  i32 (*TMatrix3DRotationZ)(f64) = nullptr;
  i32 (*TMatrix3DTranslation)(f64, f64, f64) = nullptr;
  i32 (*Object3DTransform)(i32, i32) = nullptr;
  i32 (*MillTool)(i32, i32, i32, i32, i32, i32) = nullptr;
  i32 (*TurnTool)(i32, i32, i32, i32, i32, i32, i32, f64, i32, f64) = nullptr;
  i32 (*MillFixture)(i32, i32, i32) = nullptr;
  i32 (*TurnFixture2)(i32, i32, i32, f64, f64, f64, f64, i32, i32, i32, i32) = nullptr;
};
extern SolsimLibrary g_solsim;

// The definition being run: its variables, the holder index and the
// tailstock flag of the registration calls.
extern std::vector<ModelValue> g_modelVariables;
extern u8 g_modelHolderIndex;
extern u8 g_modelTailstockFlag;
const ModelValue* v3d_FindModelVariable(const char* name);

// One function of the language: its argument kinds ('N', 'P', 'O'; "*" any
// number of numbers) and its body, which fills `result` and returns false
// when the call fails.
struct ModelFunction {
  const char* name;
  const char* signature;
  bool (*run)(const std::vector<ModelValue>& args, ModelValue& result);
};
// The next token of a statement from `p` (which moves past it); empty at
// the end of the line.
std::string v3d_NextModelToken(const char*& p);

// The function of that (upper-case) name, or null.
const ModelFunction* v3d_FindModelFunction(const char* name);
