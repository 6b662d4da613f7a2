// The contents of one resource or language library: its texts by number.
#pragma once
#include <cstddef>

#include "platform/sys/types.h"

struct ResourceText {
  u32 number;
  const char* text;  // CP1252 bytes
};

// Defined once per library by its text table source, sorted by number.
extern const ResourceText kResourceTexts[];
extern const size_t kResourceTextCount;

// The key-icon table of the classroom key history (resource 0): records of
// {u16 key event, u16 bitmap number} ended by a record with key 0; null in
// a library without one.
extern const u16* const kKeyIconTable;

// The stand-in's key icons (key_icons.cpp): the table, and the picture of a
// bitmap number as [u16 width][u16 height][u32 0x00BBGGRR pixels]; null for
// a number without one.
const u16* StandinKeyIcons();
const void* KeyIconBitmap(u32 number);
