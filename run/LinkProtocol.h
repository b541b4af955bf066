#pragma once
// The pager link as the run's steps use it: send a command text, wait on the response event, read
// g_byStatus and g_abyAnswer.
#include "run/CommandText.h"
#include "run/ResponseDecoder.h"
#include "serial/ReceiveState.h"

// Puts a new auto-reset, non-signalled response event in g_hResponseEvent (the one it replaces is
// closed and released) and makes sure the response decoder is the one the watch thread calls.
void CreateResponseEvent();
