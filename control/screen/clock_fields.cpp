/*
 * Draws the time-of-day clock, the program or total run time, and the total-time counter into
 * screen fields. The clock reads its time source at most once per kClockInterval ticks, and a test
 * can swap that source. The time fields reset the stored total time on certain keys and request a
 * save. Each field keeps the text it last drew in its own static buffer, so it redraws only on
 * change or a full redraw; the test reset empties all three buffers.
 */
#include <cstdio>
#include <cstring>
#include <ctime>

#include "control/operator/control_definitions.h"
#include "control/operator/input_line.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_common.h"
#include "control/screen/value_fields.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/nc_step.h"
#include "platform/sys/clock.h"

using namespace fld;

namespace {

// Measured in plat::GetTickCount units; the unsigned subtraction still gives the right interval
// after the tick count wraps.
constexpr u32 kClockInterval = 500;
constexpr u32 kTextSize = 24;

std::tm RealLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Replaced through scr_SetClockSourceForTest; passing null restores the real local time.
ClockSource s_clock = RealLocalTime;
char s_clockText[kTextSize];
u32 s_clockTick = 0;
bool s_clockRead = false;
char s_runText[kTextSize];
char s_totalText[kTextSize];

// op, attr, s16 x, s16 y.
void DrawIfChanged(const u8* r, char* last, const char* text) {
  if (!Full() && std::strcmp(text, last) == 0) return;
  std::snprintf(last, kTextSize, "%s", text);
  scr_SetTextAttr(r[1]);
  scr_DrawString(u16(I16(r, 2)), u16(I16(r, 4)), text, 0);
}

}  // namespace

void scr_SetClockSourceForTest(ClockSource source) { s_clock = source ? source : RealLocalTime; }

void scr_DrawClock(const u8* r) {
  char text[kTextSize] = "";
  const u32 now = plat::GetTickCount();
  if (!s_clockRead || now - s_clockTick > kClockInterval) {
    s_clockRead = true;
    s_clockTick = now;
    const std::tm t = s_clock();
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  }
  if (!Full() && std::strcmp(text, s_clockText) == 0) return;
  // The clock shows that the control is alive: it gives way only to an
  // input message standing on its place.
  const u16 x = u16(I16(r, 2)), y = u16(I16(r, 4));
  u16 width = 0, height = 0;
  // The area is measured from "00:00:00" rather than the actual text, so the overlap test does not
  // depend on the digits.
  scr_TextExtent(u8(r[1] >> 4 & 3), "00:00:00", 8, &width, &height);
  // Returns before s_clockText is updated, so the next call still differs and tries again.
  if (scr_InputErrorCovers(x, y, u16(x + width), u16(y + height))) return;
  std::snprintf(s_clockText, sizeof s_clockText, "%s", text);
  scr_SetTextAttr(r[1]);
  scr_DrawText(x, y, text, u32(std::strlen(text)), 0);
}

void scr_DrawRunTime(const u8* r) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return;
  const bool family10 = sk_IsFamily(0x10);
  // An operator word key with g_uiState[18] equal to 4 clears the total time, requests a save and
  // consumes the key.
  if (family10 && g_keyState == KEY_OPERATOR_WORD && g_uiState[18] == 4) {
    ch->sd.setTotalTimeMs(0);
    g_saveRequest = 1;
    g_keyState = 0;
  }
  const u32 ms = family10 ? ch->sd.totalTimeMs() : ch->sd.programTimeMs();
  // For example, 3723456 ms gives 1 hour, 2 minutes, 3 seconds and 4 tenths, shown as "01:02:03.4"
  // in family 0x10.
  const long hours = long(ms / 3600000), minutes = long(ms % 3600000 / 60000);
  const long seconds = long(ms % 60000 / 1000), tenths = long(ms % 1000 / 100);
  char text[kTextSize];
  if (family10)
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%01ld", hours, minutes, seconds, tenths);
  else if (sk_IsFamily(0x02))
    std::snprintf(text, sizeof text, "%2ldH%2ldM%2ldS", hours, minutes, seconds);
  else
    return;
  DrawIfChanged(r, s_runText, text);
}

void scr_DrawTotalTime(const u8* r) {
  ChannelRecord* ch = chn_OperatorChannel();
  if (!ch || !sk_IsFamily(0x02)) return;
  // Rubout clears the total only while label blink handle 1 is held.
  if (g_keyState == KEY_RUBOUT && g_labelBlinkSlot[1] != -1) {
    ch->sd.setTotalTimeMs(0);
    g_saveRequest = 1;
  }
  const u32 seconds = ch->sd.totalTimeMs() / 1000;
  char text[kTextSize];
  // For example, 3723456 ms is 3723 s and shows as "   1H 2M".
  std::snprintf(text, sizeof text, "%4ldH%2ldM", long(seconds / 3600), long(seconds % 3600 / 60));
  DrawIfChanged(r, s_totalText, text);
}

// The record is ignored; only bit 15 of g_screenUpdate is cleared.
void scr_ClearRedrawBit15(const u8*) { g_screenUpdate &= u16(~0x8000); }

void scr_ResetClockFieldsForTest() {
  s_clockText[0] = s_runText[0] = s_totalText[0] = 0;
  s_clockTick = 0;
  s_clockRead = false;
}
