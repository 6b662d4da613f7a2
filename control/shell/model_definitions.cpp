#include "control/shell/model_definitions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/link/axis_positions.h"
#include "control/screen/channel_codes.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/model_language.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/paths.h"

// A definition is a section of a text file: statements, one a line, until a
// line with "TOOL_MODEL_END" or "FIXTURE_MODEL_END" or the end of the file.
// A statement is a call of a registration function, or NAME = value where
// the value is a number or a function call, whose result (number, point
// list or object) the variable then holds. Lines with ";" are comments.
//
// The tool definitions of "VQ3DTOOLS.INI" may continue in a named section of
// the model file ("TOOLMODEL = name"). A definition jumps once at most, so
// that a section naming itself cannot run for ever.

SolsimLibrary g_solsim;
std::vector<ModelValue> g_modelVariables;
u8 g_modelHolderIndex = 0;
u8 g_modelTailstockFlag = 0;
u8 g_view3dTurnDirection = 0;

namespace {

plat::Library g_solsimFile;

template <typename F>
bool bind(F& fn, const char* name) {
  fn = g_solsimFile.Function<F>(name);
  return fn != nullptr;
}

// The library with every function the definitions call, or none.
bool loadLibrary() {
  if (g_solsimFile.Loaded()) return true;
  if (!g_solsimFile.Load("solsim32.DLL")) return false;
  SolsimLibrary& s = g_solsim;
  bool ok = bind(s.Object2DPolyArc, "solsim_Object2DPolyArc") &&
            bind(s.Object2DSimplePolyArcgon, "solsim_Object2DSimplePolyArcgon") &&
            bind(s.Object2DConvexPolyArcgon, "solsim_Object2DConvexPolyArcgon") &&
            bind(s.Object2DGraphicPolyArc, "solsim_Object2DGraphicPolyArc") &&
            bind(s.Object2DGraphicSimplePolyArcgon, "solsim_Object2DGraphicSimplePolyArcgon") &&
            bind(s.Object2DGraphicUnion, "solsim_Object2DGraphicUnion") &&
            bind(s.TMatrix2DMirrorX, "solsim_TMatrix2DMirrorX") &&
            bind(s.TMatrix2DRotation, "solsim_TMatrix2DRotation") &&
            bind(s.TMatrix2DTranslation, "solsim_TMatrix2DTranslation") &&
            bind(s.Object2DTransform, "solsim_Object2DTransform") && bind(s.Object3DSphere, "solsim_Object3DSphere") &&
            bind(s.Object3DCylinder, "solsim_Object3DCylinder") && bind(s.Object3DCone, "solsim_Object3DCone") &&
            bind(s.Object3DTruncCone, "solsim_Object3DTruncCone") &&
            bind(s.Object3DConvexPrism, "solsim_Object3DConvexPrism") &&
            bind(s.Object3DRotSym, "solsim_Object3DRotSym") && bind(s.Object3DUnion, "solsim_Object3DUnion") &&
            bind(s.Object3DSubtraction, "solsim_Object3DSubtraction") &&
            bind(s.TMatrix3DMirrorX, "solsim_TMatrix3DMirrorX") &&
            bind(s.TMatrix3DRotationX, "solsim_TMatrix3DRotationX") &&
            bind(s.TMatrix3DRotationY, "solsim_TMatrix3DRotationY") &&
            bind(s.TMatrix3DRotationZ, "solsim_TMatrix3DRotationZ") &&
            bind(s.TMatrix3DTranslation, "solsim_TMatrix3DTranslation") &&
            bind(s.Object3DTransform, "solsim_Object3DTransform") && bind(s.MillTool, "solsim_MillTool") &&
            bind(s.TurnTool, "solsim_TurnTool") && bind(s.MillFixture, "solsim_MillFixture") &&
            bind(s.TurnFixture2, "solsim_TurnFixture2");
  if (!ok) {
    g_solsim = {};
    g_solsimFile.Unload();
  }
  return ok;
}

const ChannelRecord* panelChannel() { return g_channelTable[g_panelChannelIndex]; }

bool inchDefault() {
  const ChannelRecord* ch = panelChannel();
  return ch && scr_UnitCode(*ch) == 70;
}

// The section header's ending: milling ("M]") on a channel with a Y axis.
const char* headerEnd() { return link_FindAxisIndex('Y', g_panelChannelIndex) != -1 ? "M]" : "T]"; }

// The open definition file and the number of its last line read.
struct ModelSource {
  std::FILE* file = nullptr;
  u32 line = 0;
  bool lineTooLong = false;  // the last line read did not fit its buffer
  bool jumped = false;
  ~ModelSource() {
    if (file) std::fclose(file);
  }
};

bool openFile(ModelSource& s, const char* name) {
  char path[512];
  std::snprintf(path, sizeof path, "%s%s", g_view3dDir ? g_view3dDir : "", name);
  s.file = std::fopen(plat::HostPath(path).c_str(), "rb");
  s.line = 0;
  return s.file != nullptr;
}

bool openModelFile(ModelSource& s) {
  char name[32];
  std::snprintf(name, sizeof name, "3DMODEL%s.DAT", inchDefault() ? "I" : "M");
  return openFile(s, name);
}

// Reads to the end of the line; true when nothing but its end was left.
bool onlyLineEndLeft(std::FILE* file) {
  bool onlyEnd = true;
  for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) onlyEnd = onlyEnd && c == '\r';
  return onlyEnd;
}

// One line of the file, counted once: a line longer than size - 1
// characters keeps its head in `line` and is marked too long.
bool readLine(ModelSource& s, char* line, int size) {
  if (!std::fgets(line, size, s.file)) return false;
  ++s.line;
  s.lineTooLong = !std::strchr(line, '\n') && !onlyLineEndLeft(s.file);
  return true;
}

void upperCase(char* text) {
  for (; *text; ++text) *text = char(std::toupper(static_cast<unsigned char>(*text)));
}

// Reads on to the first line that holds `section` anywhere.
bool findSection(ModelSource& s, const char* section) {
  char line[256];
  while (readLine(s, line, sizeof line)) {
    upperCase(line);
    if (std::strstr(line, section)) return true;
  }
  return false;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '=' || c == '\r' || c == '\n'; }

ModelValue* variableNamed(const std::string& name) {
  for (ModelValue& v : g_modelVariables)
    if (v.name == name) return &v;
  return nullptr;
}

// NAME ( arguments ): fills `target` (when given) with the result.
bool v3d_CallModelFunction(const ModelFunction& f, const char*& p, ModelValue* target);

// TOOLMODEL = name: the run goes on at the section "[name]" of the model file.
bool jumpToModel(ModelSource& s, const std::string& name) {
  if (s.jumped) return false;
  ModelSource model;
  if (!openModelFile(model) || !findSection(model, ("[" + name + "]").c_str())) return false;
  std::fclose(s.file);
  s.file = model.file;
  s.line = model.line;
  s.jumped = true;
  model.file = nullptr;
  return true;
}

// NAME = value.
bool v3d_AssignModelVariable(ModelSource& s, const std::string& name, const char*& p) {
  // 1.
  if (name.size() > 32 || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  // 2.
  ModelValue* target = variableNamed(name);
  if (!target) {
    target = &g_modelVariables.emplace_back();
    target->name = name;
  }
  target->points.clear();
  // 3.
  const std::string value = v3d_NextModelToken(p);
  if (const ModelFunction* f = v3d_FindModelFunction(value.c_str())) return v3d_CallModelFunction(*f, p, target);
  // 4.
  if (name == "TOOLMODEL") return jumpToModel(s, value);
  // 5.
  target->kind = MODEL_NUMBER;
  target->number = std::strtod(value.c_str(), nullptr);
  return true;
}

bool matches(const char* signature, const std::vector<ModelValue>& args) {
  if (std::strcmp(signature, "*") == 0) {
    for (const ModelValue& a : args)
      if (a.kind != MODEL_NUMBER) return false;
    return args.size() % 3 == 0;
  }
  if (args.size() != std::strlen(signature)) return false;
  for (size_t i = 0; i < args.size(); ++i) {
    const char want = signature[i] == 'N' ? MODEL_NUMBER : signature[i] == 'P' ? MODEL_POINTS : MODEL_OBJECT;
    if (args[i].kind != want) return false;
  }
  return true;
}

bool v3d_CallModelFunction(const ModelFunction& f, const char*& p, ModelValue* target) {
  // 1.
  if (v3d_NextModelToken(p) != "(") return false;
  // 2. Variables, or numbers written in full; the line must hold the ")".
  std::vector<ModelValue> args;
  for (std::string token = v3d_NextModelToken(p); token != ")"; token = v3d_NextModelToken(p)) {
    if (token.empty()) return false;
    if (const ModelValue* v = variableNamed(token)) {
      args.push_back(*v);
      continue;
    }
    char* end = nullptr;
    const f64 number = std::strtod(token.c_str(), &end);
    if (*end) return false;
    args.emplace_back().number = number;
  }
  // 3.
  if (!matches(f.signature, args)) return false;
  // 4.
  ModelValue result;
  if (!f.run(args, result)) return false;
  if (target) {
    target->kind = result.kind;
    target->number = result.number;
    target->points = std::move(result.points);
    target->object = result.object;
  }
  return true;
}

bool v3d_RunModelStatement(ModelSource& s, const char* line) {
  const char* p = line;
  const std::string first = v3d_NextModelToken(p);
  if (const ModelFunction* f = v3d_FindModelFunction(first.c_str())) return v3d_CallModelFunction(*f, p, nullptr);
  return v3d_AssignModelVariable(s, first, p);
}

i32 v3d_RunModelSection(ModelSource& s) {
  char line[257];
  i32 result = 0;
  while (readLine(s, line, sizeof line)) {
    // Nothing of a line longer than 256 characters runs.
    if (s.lineTooLong) {
      result = i32(s.line);
      break;
    }
    // 1.
    if (std::strchr(line, ';') || line[0] == 0 || line[0] == '\n' || line[0] == '\r') continue;
    // 2.
    upperCase(line);
    if (std::strstr(line, "TOOL_MODEL_END") || std::strstr(line, "FIXTURE_MODEL_END")) break;
    // 3.
    if (!v3d_RunModelStatement(s, line)) {
      result = i32(s.line);
      break;
    }
  }
  g_modelVariables.clear();
  return result;
}

// Opens the file (the model file when `name` is null), finds the section and runs it.
i32 loadSection(const char* name, const std::string& section) {
  if (!loadLibrary()) return 1;
  ModelSource s;
  if (!(name ? openFile(s, name) : openModelFile(s))) return 1;
  return findSection(s, section.c_str()) ? v3d_RunModelSection(s) : 1;
}

}  // namespace

std::string v3d_NextModelToken(const char*& p) {
  while (*p && isSeparator(*p)) ++p;
  if (*p == '(') {
    ++p;
    return "(";
  }
  const char* start = p;
  while (*p && !isSeparator(*p)) ++p;
  std::string token(start, p);
  if (token.size() >= 2 && (token.back() == '(' || token.back() == ')')) {
    token.pop_back();
    --p;
  }
  return token;
}

const ModelValue* v3d_FindModelVariable(const char* name) { return variableNamed(name); }

f64 v3d_ModelLength(f64 value) { return inchDefault() ? value * 25.4 : value; }

i32 v3d_LoadToolModel(u8 holderIndex) {
  if (holderIndex > 24 || !g_aset) return 1;
  g_modelHolderIndex = holderIndex;
  const u32 tool = g_aset->B(aset::B_holderTool + holderIndex);
  return loadSection("VQ3DTOOLS.INI", "[TOOL" + std::to_string(tool) + headerEnd());
}

i32 v3d_LoadFixtureModel(i32 number) {
  return loadSection(nullptr, "[FIXTURE" + std::to_string(number) + headerEnd());
}

i32 v3d_LoadTailstockModel(i32 flag) {
  g_modelTailstockFlag = flag != 0;
  return loadSection(nullptr, "[TAILSTOCK]");
}

void v3d_ResetModels() {
  g_modelVariables.clear();
  g_modelHolderIndex = g_modelTailstockFlag = g_view3dTurnDirection = 0;
}
