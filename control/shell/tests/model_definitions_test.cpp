// The 3D model language against the recording stand-in of the
// solid-modelling library, on the machine data of the two sample machines:
// definition files written per case, and the sample files themselves.
#include "control/shell/model_definitions.h"

#include <gtest/gtest.h>

#include <string>

#include "control/shell/tests/data_test_env.h"
#include "control/shell/tests/shell_test_env.h"
#include "control/shell/view3d.h"
#include "platform/sys/paths.h"
#include "standins/view3d/call_log.h"

namespace {

class ModelDefinitionsTest : public DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    v3d_ResetModels();
    standin_ClearLog();
    plat::SetProgramFolder(BinDir());
  }
  void TearDown() override {
    v3d_ResetModels();
    plat::SetProgramFolder("");
    DataFilesTest::TearDown();
  }
  // The machine data of a sample, the definitions read from `view3dDir`
  // (the scratch folder when null).
  void LoadSample(const char* system, const char* view3dDir = nullptr) {
    const std::string sample = BinDir() + system + "/MACHINE/";
    SetFolders(sample, sample, Dir("mach"));
    ASSERT_EQ(msd_LoadAll(), 0) << g_msdFatalError.context;
    ASSERT_TRUE(app_SetFolder(g_view3dDir, view3dDir ? view3dDir : Dir("proj").c_str()));
  }
  void Write(const char* name, const std::string& text) { WriteFile(Dir("proj") + name, text); }
  // The default of the inch/metric group becomes G70 (inch) or G71.
  void SetUnitDefault(u16 number) {
    ChannelRecord& ch = Ch();
    const u8 index = ch.md.gIndexOfNumber(u8(number));
    ch.sd.setDefaultG(ch.md.groupOfG(index), index);
  }
  std::string Log() const { return standin_CallLog(); }
};

// Named sections of the model file that the tool cases jump to.
const char* const kModelFile =
    "[DRILL]\r\n"
    "C = CYLINDER( R, 30 )\r\n"
    "MILLTOOL( 2, C, 30, C, 40 )\r\n"
    "TOOL_MODEL_END\r\n"
    "[BAD]\r\n"
    "X = 1\r\n"
    "C = CYLINDER( 4 )\r\n"
    "[LOOP]\r\n"
    "TOOLMODEL = LOOP\r\n";

// One tool section of the milling sample per case: its statements after
// the header (line 1), the result (0, or the line that failed) and the
// calls the library saw.
TEST_F(ModelDefinitionsTest, ToolSectionsGoodAndBad) {
  struct Case {
    const char* lines;
    i32 result;
    const char* log;
    const char* failingCall = nullptr;
    i32 failingResult = -1;
  };
  const Case cases[] = {
      // The end line ends the section; what follows it is not run.
      {"R1 = 5\nC = CYLINDER( R1, 20 )\nMILLTOOL( 1, C, 2, C, 3 )\nTOOL_MODEL_END\nMILLTOOL( 9, C, 9, C, 9 )\n", 0,
       "solsim_Object3DCylinder 0,5,20 =1\nsolsim_MillTool 0,1,1,2,1,3 =2 box(-5 -5 0)(5 5 20)\n"},
      // Blanks, "=" and commas separate alike; a ";" takes the whole line,
      // an empty line and one that begins with CR are skipped.
      {"r=2\nc = cylinder ( R 20)\nX = 1 ; C = CYLINDER( 9, 9 )\n\n\r\nD = CONE( R,3 )\n", 0,
       "solsim_Object3DCylinder 0,2,20 =1\nsolsim_Object3DCone 0,2,3 =2\n"},
      // A "(" glued between two names does not split them: C becomes the
      // number 0, and the call that wants an object fails.
      {"C = CYLINDER(5, 20)\nMILLTOOL( 1, C, 2, C, 3 )\n", 3, ""},
      {"P = DEFINEPOINTS( 0, 0, 0, 5, 1.5, 0 )\nS = SIMPLEPOLYGON( P )\n", 0,
       "solsim_Object2DSimplePolyArcgon 2,(0 0 0)(5 1.5 0) =1\n"},
      {"P = DEFINEPOINTS( 0, 0, 0, 5, 1.5, 0, 7 )\n", 2, ""},
      {"A = MULTIPLICATION( 2, 8 )\nB = SQUAREROOT( A )\nC = ARCCOSINUS( 0 )\nD = SUBTRACTION( C, 30 )\n"
       "E = ADDITION( D, B )\nS = SPHERE( E )\nT = ARCUSTANGENS( 1 )\nU = 3DROTATIONZ( S, T )\n"
       "H = SINUS( 30 )\nK = ARCUSSINUS( H )\nL = DIVISION( K, 10 )\nV = CYLINDER( H, L )\n",
       0,
       "solsim_Object3DSphere 0,64 =1\nsolsim_TMatrix3DRotationZ 0.7854 =2\nsolsim_Object3DTransform 2,1 =3\n"
       "solsim_Object3DCylinder 0,0.5,3 =4\n"},
      {"X = 1\nA = DIVISION( 1, 0 )\n", 3, ""},
      {"A = SQUAREROOT( -1 )\n", 2, ""},
      {"A = ARCUSSINUS( 1.5 )\n", 2, ""},
      {"A = ARCCOSINUS( -1.01 )\n", 2, ""},
      {"C = CYLINDER 5, 20 )\n", 2, ""},
      {"C = CYLINDER( 5, 20\n", 2, ""},
      {"C = CYLINDER( R9, 20 )\n", 2, ""},
      {"C = CYLINDER( 5, 20X )\n", 2, ""},
      {"C = CYLINDER( 5 )\n", 2, ""},
      {"MILLTOOL( 1, 2, 3, 4, 5 )\n", 2, ""},
      {"1R = 5\n", 2, ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG = 5\n", 2, ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF = 5\nS = SPHERE( ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF )\n", 0,
       "solsim_Object3DSphere 0,5 =1\n"},
      // The library's negative result fails the line.
      {"C = CYLINDER( 5, 20 )\n", 2, "solsim_Object3DCylinder 0,5,20 =-5\n", "solsim_Object3DCylinder", -5},
      {"P = DEFINEPOINTS( 0, 0, 0, 5, 1, 0 )\nL = POLYLINE( P, 3 )\n", 3, "solsim_Object2DPolyArc 2,(0 0 0)(5 1 0) =-1\n",
       "solsim_Object2DPolyArc"},
      // Outlines: made, drawn, mirrored, turned, moved and joined.
      {"P = DEFINEPOINTS( 0, 0, 0, 4, 0, 0, 4, 2, 0 )\nO = CONVEXPOLYGON( P )\nM = 2DMIRRORX( O )\n"
       "R = 2DROTATION( M, 90 )\nT = 2DTRANSLATION( R, 1, 2 )\nU = 2DUNION( T, O )\n"
       "G = CONVEXPOLYGONGRAPHIC( P, 3, 4 )\nH = SIMPLEPOLYGONGRAPHIC( P, 5, 6 )\nL = POLYLINE( P, 7.9 )\n",
       0,
       "solsim_Object2DConvexPolyArcgon 3,(0 0 0)(4 0 0)(4 2 0) =1\nsolsim_TMatrix2DMirrorX  =2\n"
       "solsim_Object2DTransform 2,1 =3\nsolsim_TMatrix2DRotation 1.5708 =4\nsolsim_Object2DTransform 4,3 =5\n"
       "solsim_TMatrix2DTranslation 1,2 =6\nsolsim_Object2DTransform 6,5 =7\nsolsim_Object2DGraphicUnion 0,7,1 =8\n"
       "solsim_Object2DConvexPolyArcgon 3,(0 0 0)(4 0 0)(4 2 0) =9\n"
       "solsim_Object2DGraphicSimplePolyArcgon 0,9,3,4,1,0.2,0 =10\n"
       "solsim_Object2DSimplePolyArcgon 3,(0 0 0)(4 0 0)(4 2 0) =11\n"
       "solsim_Object2DGraphicSimplePolyArcgon 0,11,5,6,1,0.2,0 =12\n"
       "solsim_Object2DPolyArc 3,(0 0 0)(4 0 0)(4 2 0) =13\nsolsim_Object2DGraphicPolyArc 0,13,7,0,0,0 =14\n"},
      // Bodies: made, cut, mirrored, turned and registered.
      {"P = DEFINEPOINTS( 0, 0, 0, 4, 0, 0, 4, 2, 0 )\nB = CONVEXPRISM( P, 3 )\nK = TRUNCCONE( 2, 1, 5 )\n"
       "S = 3DSUBTRACTION( B, K )\nM = 3DMIRRORX( S )\nX = 3DROTATIONX( M, 90 )\nY = 3DROTATIONY( X, 180 )\n"
       "MILLTOOL( 1, Y, 2, K, 3 )\n",
       0,
       "solsim_Object2DConvexPolyArcgon 3,(0 0 0)(4 0 0)(4 2 0) =1\nsolsim_Object3DConvexPrism 0,1,3 =2\n"
       "solsim_Object3DTruncCone 0,2,1,5 =3\nsolsim_Object3DSubtraction 0,2,3 =4\nsolsim_TMatrix3DMirrorX  =5\n"
       "solsim_Object3DTransform 5,4 =6\nsolsim_TMatrix3DRotationX 1.5708 =7\nsolsim_Object3DTransform 7,6 =8\n"
       "solsim_TMatrix3DRotationY 3.1416 =9\nsolsim_Object3DTransform 9,8 =10\n"
       "solsim_MillTool 0,1,10,2,3,3 =11 box(-2 -3 -2)(4 2 5)\n"},
      // An outline whose first two points lie at the origin turns into no body.
      {"P = DEFINEPOINTS( 0, 0, 0, 0, 0, 1, 9, 9, 0 )\nB = ROTATIONSYMETRICAL( P )\nMILLTOOL( 1, B, 2, B, 3 )\n", 0,
       "solsim_MillTool 0,1,0,2,0,3 =1 box()\n"},
      {"P = DEFINEPOINTS( 0, 0, 0, 0, 2, 0 )\nB = ROTATIONSYMETRICAL( P )\n", 0,
       "solsim_Object2DSimplePolyArcgon 2,(0 0 0)(0 2 0) =1\nsolsim_Object3DRotSym 0,1 =2\n"},
      // The section goes on in the model file, with the variables so far;
      // its lines count from the model file's start.
      {"R = 4\nTOOLMODEL = DRILL\n", 0, "solsim_Object3DCylinder 0,4,30 =1\nsolsim_MillTool 0,2,1,30,1,40 =2 box(-4 -4 0)(4 4 30)\n"},
      {"TOOLMODEL = BAD\n", 7, ""},
      {"TOOLMODEL = NOWHERE\n", 2, ""},
      // A definition jumps once at most.
      {"TOOLMODEL = LOOP\n", 9, ""},
  };
  LoadSample("SAMPLE");
  Write("3DMODELM.DAT", kModelFile);
  g_aset->SetB(108, 7);
  for (const Case& c : cases) {
    standin_ClearLog();
    if (c.failingCall) standin_SetResult(c.failingCall, c.failingResult);
    Write("VQ3DTOOLS.INI", std::string("[TOOL7M]\n") + c.lines);
    EXPECT_EQ(v3d_LoadToolModel(0), c.result) << c.lines;
    EXPECT_EQ(Log(), c.log) << c.lines;
  }
}

// A line holds at most 256 characters besides its end; a longer one is an
// error of its own line, and nothing of it runs.
TEST_F(ModelDefinitionsTest, ALineLongerThan256CharactersIsAnError) {
  const std::string full = "A = 2" + std::string(251, ' ');  // 256 characters
  const struct Case {
    std::string lines;
    i32 result;
    const char* log;
  } cases[] = {
      {"X = 1\n" + full + "\nS = SPHERE( A )\n", 0, "solsim_Object3DSphere 0,2 =1\n"},
      {"X = 1\r\n" + full + "\r\nS = SPHERE( A )\r\n", 0, "solsim_Object3DSphere 0,2 =1\n"},
      {"X = 1\n" + full + " S = SPHERE( 3 )\nS = SPHERE( 4 )\n", 3, ""},
      {"X = 1\n;" + full + "\nC = CYLINDER( 4 )\n", 3, ""},
  };
  LoadSample("SAMPLE");
  g_aset->SetB(108, 7);
  for (const Case& c : cases) {
    standin_ClearLog();
    Write("VQ3DTOOLS.INI", "[TOOL7M]\n" + c.lines);
    EXPECT_EQ(v3d_LoadToolModel(0), c.result) << c.lines;
    EXPECT_EQ(Log(), c.log) << c.lines;
  }
}

// With the inch default every length is taken x 25.4 and named models come
// from the inch model file.
TEST_F(ModelDefinitionsTest, InchDefaultScalesLengthsAndReadsTheInchModelFile) {
  LoadSample("SAMPLE");
  SetUnitDefault(70);
  g_aset->SetB(108 + 4, 12);
  Write("VQ3DTOOLS.INI", "[TOOL12M]\nR1 = 5\nC = CYLINDER( R1, 20 )\nMILLTOOL( 1, C, 2, C, 3 )\nTOOLMODEL = M\n");
  Write("3DMODELM.DAT", "[M]\nS = SPHERE( 1 )\n");
  Write("3DMODELI.DAT", "[M]\nP = DEFINEPOINTS( 1, 0, 0 )\nQ = 2DTRANSLATION( P, 1, 2 )\n");
  EXPECT_EQ(v3d_LoadToolModel(4), 3);
  EXPECT_EQ(Log(), "solsim_Object3DCylinder 0,127,508 =1\nsolsim_MillTool 4,1,1,2,1,3 =2 box(-127 -127 0)(127 127 508)\n");
  EXPECT_DOUBLE_EQ(v3d_ModelLength(2), 50.8);
  SetUnitDefault(71);
  EXPECT_DOUBLE_EQ(v3d_ModelLength(2), 2);
}

// A file, section or holder that is not there gives 1; so does a file the
// library cannot be loaded for.
TEST_F(ModelDefinitionsTest, MissingFilesAndSectionsGiveOne) {
  LoadSample("SAMPLE_LATHE");
  g_aset->SetB(108, 3);
  EXPECT_EQ(v3d_LoadToolModel(0), 1);
  EXPECT_EQ(v3d_LoadFixtureModel(1), 1);
  EXPECT_EQ(v3d_LoadTailstockModel(0), 1);
  Write("VQ3DTOOLS.INI", "[TOOL3M]\nS = SPHERE( 1 )\n[TOOL33T]\nS = SPHERE( 2 )\n");
  Write("3DMODELM.DAT", "[FIXTURE1M]\nS = SPHERE( 1 )\n[TAILSTOCK\n");
  EXPECT_EQ(v3d_LoadToolModel(0), 1);  // the lathe's header ends in "T]"
  g_aset->SetB(108 + 25, 33);             // the byte after the 25 holders
  EXPECT_EQ(v3d_LoadToolModel(25), 1);
  EXPECT_EQ(v3d_LoadFixtureModel(1), 1);
  EXPECT_EQ(v3d_LoadTailstockModel(0), 1);
  EXPECT_EQ(Log(), "");
  g_aset->SetB(108, 33);
  EXPECT_EQ(v3d_LoadToolModel(0), 0);
  EXPECT_EQ(Log(), "solsim_Object3DSphere 0,2 =1\n");
}

// The vise runs along X or Y under the workpiece of the setting block:
// workpiece X 80..180, Y 40..110, fixture top -5 and offset 2 (mm).
TEST_F(ModelDefinitionsTest, MillFixtureAlongXAndY) {
  LoadSample("SAMPLE");
  const i32 mm = 10000;
  g_aset->SetL(16, 100 * mm), g_aset->SetL(17, 50 * mm), g_aset->SetL(18, 0);
  g_aset->SetL(19, 80 * mm), g_aset->SetL(20, 60 * mm), g_aset->SetL(22, 20 * mm), g_aset->SetL(23, 10 * mm);
  g_aset->SetL(25, 5 * mm), g_aset->SetL(26, 2 * mm);
  const std::string sizes = "JAWLENGTH = 20\nJAWWIDTH = 100\nBARWIDTH = 120\nBARSLOTWIDTH = 20\n";
  struct Case {
    const char* section;
    i32 result;
    const char* log;
  };
  const Case cases[] = {
      {"[FIXTURE3M]\nFIXTURELEFT = SPHERE( 1 )\nFIXTURERIGHT = SPHERE( 2 )\nBARDEPTH = 30\nMILLFIXTUREX( 4 )\n", 0,
       "solsim_Object3DSphere 0,1 =1\nsolsim_Object3DSphere 0,2 =2\n"
       "solsim_Object2DConvexPolyArcgon 4,(60 28 0)(200 28 0)(200 78 0)(60 78 0) =3\n"
       "solsim_Object3DConvexPrism 0,3,30 =4\nsolsim_TMatrix3DTranslation 0,0,-35 =5\nsolsim_Object3DTransform 5,4 =6\n"
       "solsim_Object2DConvexPolyArcgon 4,(60 98 0)(200 98 0)(200 148 0)(60 148 0) =7\n"
       "solsim_Object3DConvexPrism 0,7,30 =8\nsolsim_TMatrix3DTranslation 0,0,-35 =9\nsolsim_Object3DTransform 9,8 =10\n"
       "solsim_Object2DConvexPolyArcgon 4,(60 28 0)(200 28 0)(200 148 0)(60 148 0) =11\n"
       "solsim_Object3DConvexPrism 0,11,10 =12\nsolsim_TMatrix3DTranslation 0,0,-45 =13\n"
       "solsim_Object3DTransform 13,12 =14\n"
       "solsim_TMatrix3DTranslation 80,38,-5 =15\nsolsim_Object3DTransform 15,1 =16\n"
       "solsim_TMatrix3DTranslation 180,38,-5 =17\nsolsim_Object3DTransform 17,2 =18\n"
       "solsim_Object3DUnion 0,16,18 =19\nsolsim_Object3DUnion 0,6,10 =20\nsolsim_Object3DUnion 0,19,14 =21\n"
       "solsim_Object3DUnion 0,21,20 =22\nsolsim_MillFixture 1,22,4 =23 box(60 28 -45)(200 148 -3)\n"},
      {"[FIXTURE3M]\nFIXTURETOP = SPHERE( 1 )\nFIXTUREBOTTOM = SPHERE( 2 )\nBARDEPTH = 30\nMILLFIXTUREY( 4 )\n", 0,
       "solsim_Object3DSphere 0,1 =1\nsolsim_Object3DSphere 0,2 =2\n"
       "solsim_Object2DConvexPolyArcgon 4,(68 20 0)(118 20 0)(118 130 0)(68 130 0) =3\n"
       "solsim_Object3DConvexPrism 0,3,30 =4\nsolsim_TMatrix3DTranslation 0,0,-35 =5\nsolsim_Object3DTransform 5,4 =6\n"
       "solsim_Object2DConvexPolyArcgon 4,(138 20 0)(188 20 0)(188 130 0)(138 130 0) =7\n"
       "solsim_Object3DConvexPrism 0,7,30 =8\nsolsim_TMatrix3DTranslation 0,0,-35 =9\nsolsim_Object3DTransform 9,8 =10\n"
       "solsim_Object2DConvexPolyArcgon 4,(68 20 0)(188 20 0)(188 130 0)(68 130 0) =11\n"
       "solsim_Object3DConvexPrism 0,11,10 =12\nsolsim_TMatrix3DTranslation 0,0,-45 =13\n"
       "solsim_Object3DTransform 13,12 =14\n"
       "solsim_TMatrix3DTranslation 78,40,-5 =15\nsolsim_Object3DTransform 15,1 =16\n"
       "solsim_TMatrix3DTranslation 78,110,-5 =17\nsolsim_Object3DTransform 17,2 =18\n"
       "solsim_Object3DUnion 0,16,18 =19\nsolsim_Object3DUnion 0,6,10 =20\nsolsim_Object3DUnion 0,19,14 =21\n"
       "solsim_Object3DUnion 0,21,20 =22\nsolsim_MillFixture 1,22,4 =23 box(68 20 -45)(188 130 -3)\n"},
      // A size or a jaw missing, or a jaw that is no object, fails the call.
      {"[FIXTURE3M]\nFIXTURELEFT = SPHERE( 1 )\nFIXTURERIGHT = SPHERE( 2 )\nMILLFIXTUREX( 4 )\n", 8,
       "solsim_Object3DSphere 0,1 =1\nsolsim_Object3DSphere 0,2 =2\n"},
      {"[FIXTURE3M]\nFIXTURELEFT = SPHERE( 1 )\nBARDEPTH = 30\nMILLFIXTUREX( 4 )\n", 8,
       "solsim_Object3DSphere 0,1 =1\n"},
      {"[FIXTURE3M]\nFIXTURETOP = 1\nFIXTUREBOTTOM = SPHERE( 2 )\nBARDEPTH = 30\nMILLFIXTUREY( 4 )\n", 9,
       "solsim_Object3DSphere 0,2 =1\n"},
  };
  for (const Case& c : cases) {
    standin_ClearLog();
    const std::string section = c.section;
    const size_t call = section.rfind("MILL");
    Write("3DMODELM.DAT", section.substr(0, call) + sizes + section.substr(call));
    EXPECT_EQ(v3d_LoadFixtureModel(3), c.result) << c.section;
    EXPECT_EQ(Log(), c.log) << c.section;
  }
}

// The chuck's outline and jaws move to the workpiece's face (Z 0 + 5 - 10)
// and diameter (40); n jaws spread from 60 degrees on. No jaw fails.
TEST_F(ModelDefinitionsTest, TurnFixtureJawsAndTailstock) {
  LoadSample("SAMPLE_LATHE");
  g_aset->SetL(18, 0), g_aset->SetL(21, 50000), g_aset->SetL(27, 100000), g_aset->SetL(22, 400000);
  struct Case {
    const char* jaws;
    i32 result;
    const char* log;
  };
  const std::string start = "solsim_Object3DSphere 0,3 =1\nsolsim_Object2DSimplePolyArcgon 2,(-85 40 0)(-5 120 0) =2\n";
  const Case cases[] = {
      {"3", 0,
       "solsim_TMatrix3DTranslation -5,40,0 =3\nsolsim_Object3DTransform 3,1 =4\n"
       "solsim_TMatrix3DRotationX 1.0472 =5\nsolsim_Object3DTransform 5,4 =6\n"
       "solsim_TMatrix3DRotationX 3.1416 =7\nsolsim_Object3DTransform 7,4 =8\nsolsim_Object3DUnion 0,6,8 =9\n"
       "solsim_TMatrix3DRotationX 5.236 =10\nsolsim_Object3DTransform 10,4 =11\nsolsim_Object3DUnion 0,9,11 =12\n"
       "solsim_TurnFixture2 1,2,3,0,1.5708,2,2,0,0,12,0 =13 box(-8 -43 -38.7391)(-2 24.0981 38.7391)\n"},
      {"1.9", 0,
       "solsim_TMatrix3DTranslation -5,40,0 =3\nsolsim_Object3DTransform 3,1 =4\n"
       "solsim_TMatrix3DRotationX 1.0472 =5\nsolsim_Object3DTransform 5,4 =6\n"
       "solsim_TurnFixture2 1,2,1,0,1.5708,2,2,0,0,6,0 =7 box(-8 15.9019 30.5429)(-2 24.0981 38.7391)\n"},
      {"0", 4, "solsim_Object3DSphere 0,3 =1\n"},
      {"-2", 4, "solsim_Object3DSphere 0,3 =1\n"},
  };
  for (const Case& c : cases) {
    standin_ClearLog();
    Write("3DMODELM.DAT", std::string("[FIXTURE2T]\nJAW = SPHERE( 3 )\nBODY = DEFINEPOINTS( -80, 0, 0, 0, 80, 0 )\n"
                                      "TURNFIXTURE( BODY, ") +
                              c.jaws + ", 0, 90, 2, JAW )\nFIXTURE_MODEL_END\n");
    EXPECT_EQ(v3d_LoadFixtureModel(2), c.result) << c.jaws;
    EXPECT_EQ(Log(), c.result ? c.log : start + c.log) << c.jaws;
  }

  Write("3DMODELM.DAT", "[TAILSTOCK]\nQ = DEFINEPOINTS( 0, 0, 0, 10, 20, 0 )\nTURNTAILSTOCK( Q, 60, 120 )\n");
  for (i32 flag : {5, 0}) {
    standin_ClearLog();
    EXPECT_EQ(v3d_LoadTailstockModel(flag), 0);
    EXPECT_EQ(Log(), "solsim_Object2DSimplePolyArcgon 2,(0 0 0)(10 20 0) =1\nsolsim_Object3DRotSym 0,1 =2\n"
                     "solsim_TurnFixture2 2,1,1,0,0.0175,60,120,1,0,2," + std::to_string(flag ? 1 : 0) +
                         " =3 box(0 -20 -20)(10 20 20)\n");
  }
}

// A turning tool goes to its holder's slot with the turning direction; a
// grooving tool (type 9) is registered moved by its cut length first (minus
// for cut type 3, plus for 4), in the slot 6 holders on when the direction
// is set, and as it is in the other slot. Its empty body stays empty.
TEST_F(ModelDefinitionsTest, TurnToolSlotsAndCutOffsets) {
  LoadSample("SAMPLE_LATHE");
  g_aset->SetB(108 + 2, 5);
  const std::string body =
      "O = DEFINEPOINTS( 0, 0, 0 )\nA = SIMPLEPOLYGON( O )\nB = SPHERE( 1 )\nZ = ROTATIONSYMETRICAL( O )\n"
      "TURNTOOL( 5, A, A, A, Z, 0.4, B, 93 )\n";
  const std::string made = "solsim_Object2DSimplePolyArcgon 1,(0 0 0) =1\nsolsim_Object3DSphere 0,1 =2\n";
  const std::string regular = "(-1 -1 -1)(1 1 1)\n";
  auto moved = [](const char* offset, const char* first, const char* second, const char* box) {
    return std::string("solsim_TMatrix2DTranslation ") + offset + ",0 =3\nsolsim_TMatrix3DTranslation " + offset +
           ",0,0 =4\nsolsim_Object2DTransform 3,1 =5\nsolsim_Object2DTransform 3,1 =6\n"
           "solsim_Object2DTransform 3,1 =7\nsolsim_Object3DTransform 4,2 =8\n"
           "solsim_TurnTool " + first + ",5,5,6," + second + ",7,0,0.4,8,93 =9 box" + box + "\n";
  };
  struct Case {
    const char* variables;
    u8 direction;
    i32 result;
    std::string log;
  };
  const Case cases[] = {
      {"TOOLTYPE = 1\n", 0, 0, made + "solsim_TurnTool 2,5,1,1,-1,1,0,0.4,2,93 =3 box" + regular},
      {"TOOLTYPE = 1\n", 1, 0, made + "solsim_TurnTool 2,5,1,1,1,1,0,0.4,2,93 =3 box" + regular},
      {"TOOLTYPE = 9\nCUTTYPE = 3\nCUTLENGTH = 3\n", 0, 0,
       made + moved("-3", "2", "-1", "(-4 -1 -1)(-2 1 1)") + "solsim_TurnTool 8,5,1,1,-1,1,0,0.4,2,93 =10 box" + regular},
      {"TOOLTYPE = 9\nCUTTYPE = 4\nCUTLENGTH = 3\n", 1, 0,
       made + moved("3", "8", "1", "(2 -1 -1)(4 1 1)") + "solsim_TurnTool 2,5,1,1,1,1,0,0.4,2,93 =10 box" + regular},
      {"TOOLTYPE = 9\nCUTTYPE = 1\nCUTLENGTH = 3\n", 0, 0,
       made + moved("0", "2", "-1", "(-1 -1 -1)(1 1 1)") + "solsim_TurnTool 8,5,1,1,-1,1,0,0.4,2,93 =10 box" + regular},
      {"", 0, 6, made},
      {"TOOLTYPE = 9\nCUTTYPE = 3\n", 0, 8, made},
  };
  for (const Case& c : cases) {
    standin_ClearLog();
    g_view3dTurnDirection = c.direction;
    Write("VQ3DTOOLS.INI", std::string("[TOOL5T]\n") + c.variables + body);
    EXPECT_EQ(v3d_LoadToolModel(2), c.result) << c.variables << int(c.direction);
    EXPECT_EQ(Log(), c.log) << c.variables << int(c.direction);
  }
}

// Every definition of the two sample machines, metric and inch, builds and
// registers its model.
TEST_F(ModelDefinitionsTest, SampleDefinitionsBuild) {
  struct Case {
    const char* system;
    u16 unit;
    const char* registration;
  };
  for (const Case& c : {Case{"SAMPLE", 71, "solsim_MillTool"}, Case{"SAMPLE", 70, "solsim_MillTool"},
                        Case{"SAMPLE_LATHE", 71, "solsim_TurnTool"}, Case{"SAMPLE_LATHE", 70, "solsim_TurnTool"}}) {
    SCOPED_TRACE(std::string(c.system) + " G" + std::to_string(c.unit));
    const std::string folder = BinDir() + c.system + "/MACHINE/";
    LoadSample(c.system, folder.c_str());
    SetUnitDefault(c.unit);
    g_aset->SetL(22, 400000);
    for (u8 holder = 0; holder < 3; ++holder) {
      g_aset->SetB(108 + holder, u8(holder + 1));
      standin_ClearLog();
      EXPECT_EQ(v3d_LoadToolModel(holder), 0) << int(holder);
      EXPECT_NE(Log().find(c.registration), std::string::npos) << Log();
    }
    const bool mill = c.registration[7] == 'M';
    for (i32 fixture : {1, 2}) {
      if (!mill && fixture == 2) continue;
      standin_ClearLog();
      EXPECT_EQ(v3d_LoadFixtureModel(fixture), 0) << fixture;
      EXPECT_NE(Log().find(mill ? "solsim_MillFixture" : "solsim_TurnFixture2 1,"), std::string::npos) << Log();
    }
    standin_ClearLog();
    EXPECT_EQ(v3d_LoadTailstockModel(1), mill ? 1 : 0);
    EXPECT_EQ(Log().find("solsim_TurnFixture2 2,") != std::string::npos, !mill) << Log();
  }
}

}  // namespace
