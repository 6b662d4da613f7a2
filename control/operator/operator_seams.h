// Calls of the shell into the operator functions whose owner has not landed
// yet; operator_seams.cpp holds minimal stand-ins.
#pragma once

// Saves the program buffer and frees the editor's line lists.
void ed_Close();
// Frees the control-system definition buffers and closes their files.
void sk_FreeControlDefinitions();
