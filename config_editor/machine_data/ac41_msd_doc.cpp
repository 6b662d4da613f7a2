/*
 * Forwards reads and writes of the AC41 machine data to its CMsdData. It also records how far the
 * last read got, so that writes are refused while the data in memory is not whole. Opening runs
 * Serialize(false), which reads the file and sets loaded_ and errorLine_. Saving runs
 * Serialize(true), which writes only when RefusesWriting allows it and notes a given-up save in
 * givenUp_ for OnSaveDocument.
 */
#include "config_editor/machine_data/ac41_msd_doc.h"

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/util/vardo_error.h"

std::string CAC41MsdDoc::GetValue(const std::string&, const std::string& section, const std::string& keyword,
                                  int spsParam, const std::string& memoryType, const std::string&, int*) {
  return data_->GetValue(section, keyword, spsParam, memoryType);
}

int CAC41MsdDoc::SetValue(const std::string&, const std::string& section, const std::string& keyword,
                          const std::string& value, int spsParam, const std::string& memoryType,
                          const std::string&, int confirm) {
  if (RefusesWriting()) return -1;
  int result = data_->SetValue(section, keyword, value, spsParam, memoryType, confirm);
  // Only a stored value (0) marks the document modified; refused or unchanged values leave the
  // flag as it was.
  if (result == 0) SetModifiedFlag(true);
  return result;
}

std::string CAC41MsdDoc::GetMachineNumber(const std::string&) { return data_->MachineNumber(); }

bool CAC41MsdDoc::SaveMsd() { return data_->SaveMsd() == 0; }

bool CAC41MsdDoc::RefusesWriting() const {
  if (loaded_ == Loaded::kUpToError)
    CVardoError::ShowWarning(kStrMsdReadOnly, std::to_string(errorLine_));
  return loaded_ != Loaded::kWhole;
}

bool CAC41MsdDoc::OnOpenDocument(const std::string& path) {
  CVardoDoc::OnOpenDocument(path);
  // A read that gave nothing keeps the document from opening, while a read up to an error still
  // opens it, with writing refused.
  return loaded_ != Loaded::kNothing;
}

bool CAC41MsdDoc::OnSaveDocument(const std::string& path) {
  // Reset here because Serialize sets it only when it actually tries to save.
  givenUp_ = false;
  bool saved = CVardoDoc::OnSaveDocument(path);
  // A save the user gave up leaves the document modified.
  if (givenUp_) SetModifiedFlag(true);
  return saved;
}

void CAC41MsdDoc::Serialize(bool storing) {
  if (storing) {
    if (!RefusesWriting()) givenUp_ = !SaveMsd();
    return;
  }
  const int read = data_->ReadMsd();
  // A ReadMsd result of 0 is a whole read, -2 is a read up to an error, and any other result
  // leaves nothing usable.
  loaded_ = read == 0 ? Loaded::kWhole : read == -2 ? Loaded::kUpToError : Loaded::kNothing;
  // Kept for the warning that RefusesWriting shows on each refused write.
  errorLine_ = data_->LineCounter();
}
