// One watched PLC operand and the list of them. A variable builds the
// requests that concern it and hands them to the host's callbacks.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/types.h"
#include "plc_debugger/msg_queue.h"

namespace sps {

class CPlcVarListCtrl;

enum PlcArea { AREA_NONE = 0, AREA_OUTPUT = 1, AREA_INPUT, AREA_FLAG, AREA_DATA_BLOCK, AREA_TIMER, AREA_COUNTER };
enum PlcDisplayKind { KIND_DECIMAL = 1, KIND_HEX = 2, KIND_BINARY = 3, KIND_FLOAT = 4 };
enum PlcMonitorState { MON_NONE = 0, MON_ACTIVE = 1, MON_PAUSED = 2 };

class CPlcVariable {
 public:
  // The longest operand text a write request (the longer of the two that
  // carry one) can hold with its NUL.
  static constexpr size_t kMaxOperandText = SPSMSG_MAX_LENGTH - 11;

  CPlcVariable(std::string prefix, std::string address, int size, int displayKind, int area, int dbNumber,
               const u32* writeValue = nullptr);
  virtual ~CPlcVariable() = default;

  // The name without blanks, as the host knows the operand ("EW4").
  static std::string OperandText(const std::string& prefix, const std::string& address);
  static bool OperandTextFits(const std::string& prefix, const std::string& address);
  std::string OperandText() const;

  std::string FormatValue(u32 value) const;

  // Requests are built in the variable's message buffer. The define and write
  // builders refuse (0) an operand text that does not fit a message.
  int BuildDefineMsg();
  int SendDefine();
  int BuildWriteMsg();
  int SendWrite();
  int BuildStateRequest(i32 first, i32 last);
  int SendStateRequest();
  void SetMonitorState(int state, bool send);
  void SendMonitorMsg(u16 mode) const;
  int ApplyAnswer(const u8* answer, CPlcVarListCtrl* list);

  void SetId(int id) { id_ = id; }
  int GetId() const { return id_; }
  int GetArea() const { return area_; }
  int GetSize() const { return size_; }
  int GetDisplayKind() const { return displayKind_; }
  int GetDbNumber() const { return dbNumber_; }
  int GetMonitorState() const { return monitorState_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetValueText() const { return valueText_; }
  const std::string& GetOperandPrefix() const { return prefix_; }
  const std::string& GetAddressText() const { return address_; }
  const SpsMessage& Message() const { return message_; }

 private:
  std::string name_;
  std::string valueText_;
  int displayKind_;
  int area_;
  int dbNumber_;
  int monitorState_ = MON_NONE;
  int size_;
  i32 lastValue_ = -10;
  int id_ = 0;
  u32 writeValue_;
  SpsMessage message_{};
  std::string prefix_;
  std::string address_;
};

// The variables of the variable page in the order of creation; the list owns
// them. Positions are indexes, -1 for none.
class CPlcVarList {
 public:
  CPlcVarList() = default;
  CPlcVarList(const CPlcVarList&) = delete;
  CPlcVarList& operator=(const CPlcVarList&) = delete;
  virtual ~CPlcVarList() { DeleteAll(); }

  int FindById(int id) const;
  // Every variable in `oldState` goes to `newState`, with its monitor request.
  int SwitchAll(int newState, int oldState);
  // Every variable is removed at the host and deleted.
  void DeleteAll();
  // Deletes the variable at `pos` (no request) and drops the entry; 0 when
  // there is none.
  int RemoveAt(int pos);
  void AddTail(std::unique_ptr<CPlcVariable> variable);
  CPlcVariable* GetAt(int pos) const;
  int GetCount() const { return static_cast<int>(variables_.size()); }

 private:
  std::vector<std::unique_ptr<CPlcVariable>> variables_;
};

}  // namespace sps
