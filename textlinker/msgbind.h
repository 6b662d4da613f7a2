// msgbind: compiles message-text sources (".NTL" control texts, ".PTL" PLC
// texts) into indexed text tables (".NTB", ".PTB"). The control loads the
// library at run time and binds these three functions by name.
#pragma once

#define MSGBIND_EXPORT __attribute__((visibility("default")))

extern "C" {

// Links `src` into `dst` (null: the source path with ".NTB" or ".PTB" in
// place of its extension). 1 when a table was written, else 0. Links only
// when the target is missing or older than the source.
MSGBIND_EXPORT int TxtLinkText(const char* src, const char* dst);

// Diagnostic messages of the last TxtLinkText (at most 128).
MSGBIND_EXPORT int TxtGetMsgCount(void);

// Message `index`; an empty text outside 0..count-1. Valid until the next
// TxtLinkText.
MSGBIND_EXPORT const char* TxtGetMsg(int index);
}
