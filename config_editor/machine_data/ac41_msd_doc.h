// The machine-data document of an AC41 controller.
#pragma once
#include <memory>

#include "config_editor/documents/vardo_doc.h"
#include "config_editor/machine_data/msd_data.h"

class CAC41MsdDoc : public CMsdDoc {
 public:
  CAC41MsdDoc() : data_(std::make_unique<CMsdData>()) {}

  std::string GetValue(const std::string& file, const std::string& section,
                       const std::string& keyword, int spsParam, const std::string& memoryType,
                       const std::string& structName, int* differs) override;
  int SetValue(const std::string& file, const std::string& section, const std::string& keyword,
               const std::string& value, int spsParam, const std::string& memoryType,
               const std::string& structName, int confirm) override;
  std::string GetMachineNumber(const std::string& path) override;
  bool IsPrintDone() override { return printDone_; }
  int PrintData(CListingDC& dc, CPrintInfo& info) override;
  int Export() override;

  CMsdData& Data() { return *data_; }
  // The save with its diskette copy; false when the user gave up.
  bool SaveMsd();
  int CopyToDisk() override;
  // False when the user cancelled the read: no document opens.
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;

 protected:
  void Serialize(bool storing) override;

 private:
  // True when the data in memory must not be written anywhere: a file read
  // only up to an error is not in memory whole (the reason is shown), and
  // data never read would replace the file with nothing.
  bool RefusesWriting() const;

  enum class Loaded { kNothing, kWhole, kUpToError };

  std::unique_ptr<CMsdData> data_;
  Loaded loaded_ = Loaded::kNothing;
  int errorLine_ = 0;
  bool givenUp_ = false;
  size_t printNext_ = 0;  // the first table line of the next page
  bool printDone_ = false;
};
