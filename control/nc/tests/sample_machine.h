// The generated sample machine data (the build's SAMPLE/MACHINE folder) loaded
// through the real loader, with the channel made ready for a program start.
#pragma once
#include "control/shell/tests/data_test_env.h"

class SampleMachineTest : public DataFilesTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};
