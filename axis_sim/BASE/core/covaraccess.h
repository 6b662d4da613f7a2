// The variable-access functions through which the simulation reads and
// writes the host's variables. A name may carry up to three indices in
// square brackets ("Pos[2][1]"). Every function does nothing, or answers
// false, when the dictionary is null. A type mismatch between an out value and
// the host's token leaves as the token's "contract failed".
#pragma once
#include <string>

#include "axis_sim/BASE/core/cointerfaces.h"

namespace acemu {

// Splits "Pos[2][1]" into the base "Pos" and i = 2, j = 1 (k untouched). A
// name without "[" after its first character is the base as it stands and
// leaves the record untouched. Each index is read up to its first non-digit
// (no digits give 0); a fourth index is ignored.
void CoParseVarName(const std::string& name, std::string& base, CoVarIndex* index);

void CoSetVar(CoVarDictionaryI* dict, const std::string& name, int value);
void CoSetVar(CoVarDictionaryI* dict, const std::string& name, int i, int value);
void CoSetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, int value);
void CoSetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, int k, int value);
void CoSetVar(CoVarDictionaryI* dict, const std::string& name, double value);
void CoSetVar(CoVarDictionaryI* dict, const std::string& name, int i, double value);
void CoSetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, double value);
void CoSetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, int k, double value);
void CoSetVar(CoVarDictionaryI* dict, const std::string& name, const std::string& value);
void CoSetVar(CoVarDictionaryI* dict, const std::string& name, int i, const std::string& value);
void CoSetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, const std::string& value);
void CoSetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, int k, const std::string& value);

// True with `out` set when the host has the element; else false, `out` untouched.
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, std::string& out);
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, int i, std::string& out);
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, std::string& out);
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, int k, std::string& out);
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, int& out);
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, int i, int& out);
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, int& out);
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, int k, int& out);
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, double& out);
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, int i, double& out);
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, double& out);
bool CoGetVar(CoVarDictionaryI* dict, const std::string& name, int i, int j, int k, double& out);

// As CoSetVar and CoGetVar with the indices taken from the name.
void CoSetVarParsed(CoVarDictionaryI* dict, const std::string& name, int value);
void CoSetVarParsed(CoVarDictionaryI* dict, const std::string& name, double value);
void CoSetVarParsed(CoVarDictionaryI* dict, const std::string& name, const std::string& value);
bool CoGetVarParsed(CoVarDictionaryI* dict, const std::string& name, std::string& out);
bool CoGetVarParsed(CoVarDictionaryI* dict, const std::string& name, int& out);
bool CoGetVarParsed(CoVarDictionaryI* dict, const std::string& name, double& out);

// Sets (`on`) or clears bit `bit` (modulo 32) of the int element (i, j).
void CoSetVarBit(CoVarDictionaryI* dict, const std::string& name, int i, int j, int bit, bool on);

}  // namespace acemu
