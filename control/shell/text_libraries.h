// The common resource library "KMXRES.DLL" and the language library
// "KMXRES<code>.DLL": every user-visible text by number, bound by the names
// of their nine functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "control/shell/text_format.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/types.h"

// The nine functions both libraries export (extern "C").
using LoadTextFn = i32 (*)(u32 number, char* buffer, i32 size);
using LoadByNameFn = void* (*)(const char* name);
using LoadByNumberFn = void* (*)(u32 number);
using LoadResourceFn = const void* (*)(u32 number);
using DialogBoxFn = intptr_t (*)(u32 templateNumber, void* parent, void* dialogProc);
using CreateDialogFn = void* (*)(u32 templateNumber, void* parent, void* dialogProc);

struct ResourceLibrary {
  std::unique_ptr<plat::Library> library;
  LoadTextFn loadText = nullptr;
  LoadByNameFn loadMenu = nullptr;
  LoadByNumberFn loadIcon = nullptr;
  LoadByNumberFn loadCursor = nullptr;
  LoadByNumberFn loadBitmap = nullptr;
  LoadResourceFn loadResource = nullptr;
  DialogBoxFn dialogBox = nullptr;
  CreateDialogFn createDialog = nullptr;
  LoadByNameFn loadAccelerators = nullptr;
};

extern ResourceLibrary g_resourceLibrary;  // KMXRES.DLL
extern ResourceLibrary g_languageLibrary;  // KMXRES<code>.DLL
extern LoadTextFn g_textCommon;            // g_resourceLibrary.loadText
extern LoadTextFn g_textLanguage;          // g_languageLibrary.loadText

// The program's own string table (it works without any library).
constexpr u32 OWN_STRING_RESOURCE_MISSING = 1;  // "KMXRES.DLL could not be found !"
constexpr u32 OWN_STRING_NOT_FOUND = 2;         // "%s could not be found !"
const char* app_OwnString(u32 number);

// Loads "KMXRES.DLL" from the program folder and binds it; on failure own
// string 1 is the pending message.
[[nodiscard]] bool app_LoadResourceLibrary();

// Loads "KMXRES<code>.DLL", binds it and only then drops the previous
// language library. Returns 0 when it cannot be loaded (the previous one stays
// bound); with `report`, own string 2 with the file name is the pending message.
i32 app_LoadLanguageLibrary(const char* code, bool report);
// The code of the language library in use ("EN", "DT"); empty before one.
const char* app_LanguageLibraryCode();

// Drops the language and resource libraries.
void app_UnloadLibraries();

// Fetches text `number` through `fn` (at most `fetchSize` - 1 characters)
// and formats it safely with `args` into `out`. An unbound function or a
// missing text gives an empty result.
void txt_FormatLibraryText(LoadTextFn fn, u32 number, u32 fetchSize, char* out, size_t outSize,
                           std::initializer_list<TextArg> args);

// Text `number` of the language library unformatted into `out`.
void txt_LanguageText(u32 number, char* out, size_t outSize);

// Text 1 of the common library formatted with the control-system name: the
// class name and caption of the main control window.
void app_FormatWindowName(char* out, size_t outSize);
