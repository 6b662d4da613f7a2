// The editor's machine data against the control's own reader: the sample
// machine data of both machines go through the editor unchanged, and edited
// values reach the control.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>
#include <vector>

#include "config_editor/machine_data/msd_data.h"
#include "control/shell/tests/data_test_env.h"
#include "platform/gui/gui.h"

namespace {

// The editor holds exactly the addresses the control's reader accepts.
template <typename Area>
constexpr bool SameLayout(const MsdGroupLayout& g) {
  return g.longs == Area::kLongCount && g.words == Area::kWordCount && g.bytes == Area::kByteCount;
}
static_assert(SameLayout<AmsdBlock>(kMsdGroups[kAmsd]));
static_assert(SameLayout<AsetBlock>(kMsdGroups[kAset]));
static_assert(SameLayout<ChannelMachineData>(kMsdGroups[kKmsd]));
static_assert(SameLayout<ChannelSettingData>(kMsdGroups[kKset]));

QApplication& Application() {
  static int argc = 1;
  static char name[] = "SRNQ";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

class MsdControlTest : public DataFilesTest {
 protected:
  void SetUp() override {
    Application();
    DataFilesTest::SetUp();
    plat::SetMessageBoxHook([this](const char* text, const char*, u32) {
      boxes.push_back(text);
      return plat::IDOK;
    });
  }
  void TearDown() override {
    plat::SetMessageBoxHook(nullptr);
    DataFilesTest::TearDown();
  }

  // What the control holds after reading `text` as its first project file.
  std::vector<u8> ControlReads(const std::string& text) {
    DataFilesTest::TearDown();
    DataFilesTest::SetUp();
    WriteFile(Dir("proj") + "_MSD1_41.dat", text);
    EXPECT_EQ(msd_LoadAll(), 0) << g_msdFatalError.context;
    std::vector<u8> image(g_amsd->bytes, g_amsd->bytes + AmsdBlock::kGroupEnd);
    image.insert(image.end(), g_aset->bytes, g_aset->bytes + AsetBlock::kGroupEnd);
    image.insert(image.end(), Ch().md.bytes, Ch().md.bytes + ChannelMachineData::kGroupEnd);
    image.insert(image.end(), Ch().sd.bytes, Ch().sd.bytes + ChannelSettingData::kGroupEnd);
    return image;
  }

  std::vector<std::string> boxes;
};

TEST_F(MsdControlTest, SampleMachineDataSurviveTheEditor) {
  for (const char* machine : {"SAMPLE", "SAMPLE_LATHE"}) {
    SCOPED_TRACE(machine);
    std::vector<u8> bytes =
        ReadBytes(std::string(std::getenv("KMX_BIN_DIR")) + "/" + machine + "/MACHINE/_MSD1_41.dat");
    ASSERT_FALSE(bytes.empty());
    const std::string original(bytes.begin(), bytes.end());
    const std::vector<u8> before = ControlReads(original);

    CMsdData data;
    ASSERT_EQ(data.ParseMsdText(original), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ControlReads(data.WriteMsdText()), before);

    // Edited by group and address: a defined word, a new byte, a removed long.
    ASSERT_EQ(data.SetValue("$KMSD0", "W20", "1234", 0, "", 0), 0);
    ASSERT_EQ(data.SetValue("$ASET", "B234", "9", 0, "", 0), 0);
    ASSERT_EQ(data.SetValue("$KSET", "L1075", "-7", 0, "", 0), 0);
    ASSERT_EQ(data.SetValue("$KMSD", "L0", "", 0, "", 0), 1);
    ControlReads(data.WriteMsdText());
    EXPECT_EQ(Ch().md.W(20), 1234);
    EXPECT_EQ(g_aset->B(234), 9);
    EXPECT_EQ(Ch().sd.L(1075), -7);
    EXPECT_EQ(Ch().md.L(0), 0);
  }
}

}  // namespace
