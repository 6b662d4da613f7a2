// The nine functions that kamex32 binds by name. Only the texts and the key
// icons have contents; menus, icons, cursors, other bitmaps and dialogs are
// not part of the stand-in and come back as null.
#include <cstdint>
#include <cstring>

#include "standins/resource/resource_table.h"

#define KMX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A text is fetched into 255 characters, so at most 254 of it count.
constexpr size_t kFetchLimit = 254;

const char* findText(u32 number) {
  for (size_t i = 0; i < kResourceTextCount; ++i)
    if (kResourceTexts[i].number == number) return kResourceTexts[i].text;
  return nullptr;
}

}  // namespace

KMX_EXPORT i32 LoadTextDLL(u32 number, char* buffer, i32 size) {
  const char* text = findText(number);
  if (!text) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  size_t length = std::strlen(text);
  if (length > kFetchLimit) length = kFetchLimit;
  if (buffer && size > 0) {
    size_t n = length < static_cast<size_t>(size) - 1 ? length : static_cast<size_t>(size) - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
  }
  return static_cast<i32>(length);
}

KMX_EXPORT void* LoadMenuDLL(const char*) { return nullptr; }
KMX_EXPORT void* LoadIconDLL(u32) { return nullptr; }
KMX_EXPORT void* LoadCursorDLL(u32) { return nullptr; }
KMX_EXPORT void* LoadBitmapDLL(u32 number) { return const_cast<void*>(KeyIconBitmap(number)); }

KMX_EXPORT const void* LoadResourceDLL(u32 number) {
  return number == 0 ? kKeyIconTable : nullptr;
}

KMX_EXPORT intptr_t DialogBoxDLL(u32, void*, void*) { return -1; }
KMX_EXPORT void* CreateDialogDLL(u32, void*, void*) { return nullptr; }
KMX_EXPORT void* LoadAcceleratorsDLL(const char*) { return nullptr; }
