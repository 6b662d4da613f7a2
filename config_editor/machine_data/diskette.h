// Diskettes of the machine data. A diskette drive is a folder named in the
// program INI, [Diskette] A= and B=; the drive map takes "A:\" there. A
// drive without a folder has no diskette, and an installation with neither
// keeps no diskette copies.
#pragma once
#include <string>

#include "platform/sys/types.h"

// "A:\" or "B:\", or empty when the drive has no folder.
std::string DisketteRoot(char drive);
bool HasDiskettes();
// A machine file counts as on the diskette when its path names A: or B:.
bool IsOnDiskette(const std::string& path);
// A question of the diskette steps: the message box's answer.
int AskDiskette(u32 text, u32 buttons);
bool UserHasLevel(int level);
std::string FileNameOf(const std::string& path);
