// The services that the outside simulation host hands to Setup. Every pointer
// may be null; each caller checks it. The host owns the objects, so the
// library cannot delete them through these interfaces.
#pragma once
#include "axis_sim/BASE/core/coconfig.h"
#include "axis_sim/BASE/core/cointerfaces.h"
#include "axis_sim/BASE/core/cotoken.h"

namespace acemu {

// Alarm classes and actions of SetAlarm.
constexpr int kAlarmClassError = 200;    // AC errors and PLC alarms
constexpr int kAlarmClassMessage = 300;  // PLC messages
constexpr int kAlarmRaise = 0;
constexpr int kAlarmClear = 1;
constexpr int kAlarmRaiseAcError = 2;

class CoCommandI {
 public:
  virtual void SetAlarm(const char* source, int alarmClass, int number, const char* text, int action,
                        int flag) = 0;
  // `destination` is the target name or empty.
  virtual void PostEvent(const char* source, const char* destination, int kind, int a, int b) = 0;

 protected:
  ~CoCommandI() = default;
};

class CoGrafSimCmdI {
 public:
  // After each finished NC block in graphic host mode: the block's graphic record.
  virtual int BlockFinished(const char* name, int flags, int channel, const void* record) = 0;
  // Before each NC block: its bytes.
  virtual int BlockReceived(const char* name, int code, int channel, int length, const u8* block) = 0;
  // Asked each heartbeat with (name, 100, 0, 0, 0); non-zero: no NC interpretation now.
  virtual int Query(const char* name, int code, int a, int b, int c) = 0;

 protected:
  ~CoGrafSimCmdI() = default;
};

// Kept by the controller, never called.
class CoDataAccessI {
 protected:
  ~CoDataAccessI() = default;
};

class CoIntlI {
 public:
  // The text of `number`; used at once.
  virtual const char* GetText(int number) = 0;

 protected:
  ~CoIntlI() = default;
};

}  // namespace acemu
