// A control system with one project folder, for the tests of descriptions,
// projects and documents. Program folder:
//   SRNQ.INI            [ControlSystems] -> CS.INI, [ConfigFiles] machine files
//   CS.INI              the control-system INI (projects, descriptions)
//   PROJ/               the project folder
#pragma once
#include <string>

#include "config_editor/tests/srnq_test.h"

namespace srnq_test {

class ProjectTest : public SrnqTest {
 protected:
  void SetUp() override {
    SrnqTest::SetUp();
    Write("SRNQ.INI",
          "[ControlSystems]\r\nSystem P=CS.INI\r\n"
          "[ConfigFiles]\r\nM*.MSD=x\r\nSETUP.INI=y\r\n");
    WriteControlSystem("");
  }

  // The control-system INI with the given lines added at its end.
  void WriteControlSystem(const std::string& extra) {
    Write("CS.INI",
          "[Options]\r\nMeasurementSystem=METRIC\r\n"
          "[Project]\r\n"
          "ProjectPath=" + Path("PROJ") + "\r\n"
          "ProjectList=Mill , Lathe\r\n"
          "Mill=MILL.MRK\r\n"
          "Lathe=LATHE.MRK\r\n"
          "[Mill]\r\nIniFile=SETUP.INI,AXES.INI\r\nMsdFile=MACHINE.DAT\r\n"
          "SETUP.INI=\r\nAXES.INI=AX.01\r\nMACHINE.DAT=\r\n"
          "[Lathe]\r\nIniFile=SETUP.INI\r\n"
          "[ConfigFiles]\r\nSETUP.INI=SETUP.*\r\nAXES.INI=<X>.*\r\nMACHINE.DAT=MACHINE.*\r\n"
          "[Machines]\r\nM12=MILLTYPE.*\r\nMachineType=<CMD_KEYPARAM,\"\",Defaults,Type>\r\n" +
              extra);
  }
};

}  // namespace srnq_test
