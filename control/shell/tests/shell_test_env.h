// Shared set-up of the shell tests: the stand-in text libraries from the
// build's program folder and fresh shell globals.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "control/shell/app_globals.h"
#include "control/shell/text_libraries.h"
#include "platform/sys/paths.h"

inline std::string BinDir() {
  const char* dir = std::getenv("KMX_BIN_DIR");
  return dir ? std::string(dir) + "/" : std::string();
}

// Binds KMXRES.DLL and the language library `code` from KMX_BIN_DIR.
inline void LoadStandInTexts(const char* code = "EN") {
  ASSERT_FALSE(BinDir().empty()) << "KMX_BIN_DIR is not set";
  plat::SetProgramFolder(BinDir());
  ASSERT_TRUE(app_LoadResourceLibrary());
  ASSERT_EQ(app_LoadLanguageLibrary(code, false), 1);
  plat::SetProgramFolder("");
}

// The English text n of the language library, unformatted.
inline std::string LanguageText(u32 n) {
  char text[256];
  txt_LanguageText(n, text, sizeof text);
  return text;
}
