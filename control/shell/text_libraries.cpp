/*
 * Loads the common resource library and a language library, binds each one's exported functions
 * into a ResourceLibrary and publishes their text loaders in g_textCommon and g_textLanguage. A
 * new file is loaded into a fresh binding before the old binding is dropped, so a failed load
 * keeps the previous library. Library texts are fetched into a bounded local buffer and passed to
 * txt_Format as data. The program's own string table supplies the messages shown when a library is
 * missing.
 */
#include "control/shell/text_libraries.h"

#include <cstdio>
#include <string>

#include "control/shell/app_globals.h"

ResourceLibrary g_resourceLibrary;
ResourceLibrary g_languageLibrary;
LoadTextFn g_textCommon = nullptr;
LoadTextFn g_textLanguage = nullptr;

namespace {

char s_languageCode[8];  // the code of the bound language library

// Index 0 is empty; app_OwnString gives "" for any number past the table.
constexpr const char* kOwnStrings[] = {
    "",
    "KMXRES.DLL could not be found !",
    "%s could not be found !",
};

// Runs only after r.library holds the new file, so the nine pointers come from the library r owns.
void bind(ResourceLibrary& r) {
  const plat::Library& l = *r.library;
  r.loadText = l.Function<LoadTextFn>("LoadTextDLL");
  r.loadMenu = l.Function<LoadByNameFn>("LoadMenuDLL");
  r.loadIcon = l.Function<LoadByNumberFn>("LoadIconDLL");
  r.loadCursor = l.Function<LoadByNumberFn>("LoadCursorDLL");
  r.loadBitmap = l.Function<LoadByNumberFn>("LoadBitmapDLL");
  r.loadResource = l.Function<LoadResourceFn>("LoadResourceDLL");
  r.dialogBox = l.Function<DialogBoxFn>("DialogBoxDLL");
  r.createDialog = l.Function<CreateDialogFn>("CreateDialogDLL");
  r.loadAccelerators = l.Function<LoadByNameFn>("LoadAcceleratorsDLL");
}

void unbind(ResourceLibrary& r) {
  r = ResourceLibrary{};  // frees the library and clears the nine pointers
}

// Loads `file` into a fresh binding; null when it cannot be loaded.
std::unique_ptr<plat::Library> load(const std::string& file) {
  auto l = std::make_unique<plat::Library>();
  if (!l->Load(file)) return nullptr;
  return l;
}

void reportNotFound(const std::string& file) {
  txt_Format(g_msgBuffer, MSG_BUFFER_SIZE, app_OwnString(OWN_STRING_NOT_FOUND), {file.c_str()});
}

}  // namespace

const char* app_OwnString(u32 number) {
  return number < std::size(kOwnStrings) ? kOwnStrings[number] : "";
}

bool app_LoadResourceLibrary() {
  auto l = load("KMXRES.DLL");
  if (!l) {
    app_SetMessageText(app_OwnString(OWN_STRING_RESOURCE_MISSING));
    return false;
  }
  // Reached only after the new file has loaded, so a failed load above leaves the old binding in
  // place.
  unbind(g_resourceLibrary);
  g_resourceLibrary.library = std::move(l);
  bind(g_resourceLibrary);
  g_textCommon = g_resourceLibrary.loadText;
  return true;
}

i32 app_LoadLanguageLibrary(const char* code, bool report) {
  // For example, code "EN" gives "KMXRESEN.DLL".
  std::string file = std::string("KMXRES") + code + ".DLL";
  // A code comes from PROJECT.INI; one that could leave the program folder
  // is refused like a missing library.
  bool plain = file.find_first_of("\\/:") == std::string::npos;
  auto l = plain ? load(file) : nullptr;
  if (!l) {
    if (report) reportNotFound(file);
    return 0;
  }
  unbind(g_languageLibrary);
  g_languageLibrary.library = std::move(l);
  bind(g_languageLibrary);
  g_textLanguage = g_languageLibrary.loadText;
  // Stored only after a successful bind; snprintf with sizeof keeps at most 7 characters and the
  // NUL.
  std::snprintf(s_languageCode, sizeof s_languageCode, "%s", code);
  return 1;
}

// Gives "" before the first language library and again after app_UnloadLibraries clears
// g_textLanguage.
const char* app_LanguageLibraryCode() { return g_textLanguage ? s_languageCode : ""; }

void app_UnloadLibraries() {
  unbind(g_languageLibrary);
  unbind(g_resourceLibrary);
  // The published loaders point into the freed libraries, so they are cleared with them.
  g_textLanguage = g_textCommon = nullptr;
}

void txt_FormatLibraryText(LoadTextFn fn, u32 number, u32 fetchSize, char* out, size_t outSize,
                           std::initializer_list<TextArg> args) {
  char text[256] = "";
  // The size told to fn never exceeds the local buffer; for example, 300 becomes 256.
  if (fetchSize > sizeof text) fetchSize = sizeof text;
  if (fn) fn(number, text, static_cast<i32>(fetchSize));
  // Forces an end even when fn fills every byte; an unbound fn leaves "", which gives an empty
  // result.
  text[sizeof text - 1] = 0;
  txt_Format(out, outSize, text, args);
}

void txt_LanguageText(u32 number, char* out, size_t outSize) {
  // With no arguments, a text with a conversion that consumes an argument does not match and is
  // copied literally.
  txt_FormatLibraryText(g_textLanguage, number, 256, out, outSize, {});
}

void app_FormatWindowName(char* out, size_t outSize) {
  txt_FormatLibraryText(g_textCommon, 1, 256, out, outSize, {g_controlSystemName});
}
