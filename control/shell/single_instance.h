// One running copy per program folder and user.
//
// In place of looking for the first copy's window: the first copy binds a
// datagram socket in the abstract namespace, named after the user and the
// program folder. The kernel lets only one process hold a name and frees it
// when that process ends, so there is no stale lock after a crash. A second
// copy finds the name taken, sends the first an activation request and ends.
#pragma once
#include <string>

// False when another process holds the name for `programFolder`; true when
// this process now holds it, or when no socket can be made to tell.
bool si_Claim(const std::string& programFolder);
// Asks the holder of the name to come to the front; true when sent.
bool si_RequestActivation(const std::string& programFolder);
// True when an activation request has arrived since the last call.
bool si_TakeActivationRequest();
void si_Release();
