// Numbered warnings of the configuration editor and its abort exception.
#pragma once
#include <string>

#include "platform/sys/types.h"

// The framework's user exception: it ends a command that cannot go on. It
// carries no message; whatever needed saying was shown before it was raised.
struct CUserException {};

class CVardoError {
 public:
  // Beep, then an exclamation box with OK; the first two return its answer.
  static int ShowWarning(u32 stringId);
  static int ShowWarning(const std::string& text);
  // The string's "%1" (and "%2") replaced by the inserts.
  static void ShowWarning(u32 stringId, const std::string& insert1);
  static void ShowWarning(u32 stringId, const std::string& insert1, const std::string& insert2);
};

// Replaces every "%1" and "%2" of a message text by the inserts.
std::string FormatMessageText(const std::string& text, const std::string& insert1,
                              const std::string& insert2);
