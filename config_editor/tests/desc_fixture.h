// A project whose first data file SETUP.INI is described by SETUP.MEN in the
// program folder (English, metric), and a document that records every value
// read and written by section and key.
#pragma once
#include <QApplication>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "config_editor/documents/vardo_doc.h"
#include "config_editor/tests/project_fixture.h"

namespace srnq_test {

class RecordingDoc : public CVardoDoc {
 public:
  std::map<std::string, std::string> values;  // "Section/Key" -> value
  std::vector<std::string> writes;            // "Section/Key=value", in order
  std::string lastFile;
  int result = 0;
  int differs = 0;  // reported for every read
  std::string lastPlace;  // "plc memoryType structName" of the last call

  std::string GetValue(const std::string& file, const std::string& section, const std::string& keyword, int plc,
                       const std::string& memoryType, const std::string& structName, int* differsFlag) override {
    lastFile = file;
    lastPlace = std::to_string(plc) + " " + memoryType + " " + structName;
    if (differsFlag != nullptr) *differsFlag = differs;
    auto it = values.find(section + "/" + keyword);
    return it == values.end() ? "" : it->second;
  }
  int SetValue(const std::string& file, const std::string& section, const std::string& keyword,
               const std::string& value, int plc, const std::string& memoryType, const std::string& structName,
               int) override {
    lastFile = file;
    lastPlace = std::to_string(plc) + " " + memoryType + " " + structName;
    writes.push_back(section + "/" + keyword + "=" + value);
    if (result == 0) values[section + "/" + keyword] = value;
    return result;
  }
};

class DescTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    Write("PROJ/MILL.MRK", "");
    Write("PROJ/SETUP.INI", "[S]\r\n");
    Write("PROJ/AX.01/AXES.INI", "[X]\r\n");
  }
  // The description, then the project and its file list.
  void Describe(const std::string& text, const std::string& axes = "") {
    Write("SETUP.MEN", text);
    Write("AX01.MEN", axes);
    ASSERT_EQ(app->project.SelectProject(0), 0);
    ASSERT_EQ(app->project.OpenFileList("INI"), 0);
  }

  RecordingDoc doc;
};

// Runs `body` once the next modal dialog is shown.
template <typename Body>
void WhenModal(Body body) {
  QTimer::singleShot(0, [body] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    body(modal);
  });
}

}  // namespace srnq_test
