// The block translator: one NC block of text becomes one block record list
// queued behind chainHead of the interpreter channel.
#pragma once
#include "platform/sys/types.h"

// Error numbers of the translator (block errors, record 212).
enum TranslatorError : u16 {
  TERR_SYNTAX = 110,            // wrong value syntax, word not allowed, value out of range
  TERR_BLOCK_NUMBER = 112,
  TERR_TOO_MANY_M = 113,
  TERR_M_NUMBER = 115,
  TERR_SECOND_H = 116,
  TERR_H_RANGE = 117,
  TERR_SECOND_TOOL = 118,
  TERR_SECOND_OFFSET = 119,
  TERR_OFFSET_RANGE = 120,
  TERR_SECOND_SPINDLE = 122,
  TERR_SPEED_MAX = 123,
  TERR_SECOND_F = 125,
  TERR_FEED_MAX = 126,
  TERR_TOO_MANY_G = 127,
  TERR_NO_G_CODE = 129,
  TERR_GROUP_CONFLICT = 130,
  TERR_AXIS_TWICE = 131,
  TERR_SECOND_DWELL = 133,
  TERR_DWELL_RANGE = 134,
  TERR_END_IN_SEARCH = 135,
  TERR_CENTRE_AXIS = 139,
  TERR_SECOND_SLOT_VALUE = 143,
  TERR_SECOND_LEAD = 144,
  TERR_NO_LEAD = 145,
  TERR_THREAD_AXES = 147,
  TERR_CYCLE = 150,
  TERR_NO_POLE = 151,
  TERR_POLE_WORD = 152,
  TERR_SECOND_SCALE = 154,
  TERR_SCALE_RANGE = 155,
  TERR_SPINDLE_INDEX = 172,
  TERR_OFFSET_SUM = 192,  // an offset increment would leave the i32 range
};

// Translates one block (text changed in place by the macro and parameter
// processing), or with null the end of the program. 1 when the block was
// taken, 0 when it must be offered again. A text of more than 259 characters,
// or a lineError from the reader, makes the block an error 110 (lineError)
// that carries the block's number; none of its words is carried out.
int nc_TranslateBlock(char* text, u16 lineError = 0);
