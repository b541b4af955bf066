#pragma once
// Every message a run can end with: the numbered messages, the file errors and the warnings.
#include "images/DefaultCodeplug.h"
#include "run/RunMessages.h"

inline const char* const kMessagesThatEndARun[] = {
    runtext::kCommError1,   runtext::kReadError1,         runtext::kReadError2,     runtext::kReadError3,
    runtext::kReadError5,   runtext::kReadError8,         runtext::kWriteError1,    runtext::kWriteError2,
    runtext::kWriteError3,  runtext::kWriteError4,        runtext::kWriteError5,    runtext::kWriteError12,
    runtext::kWriteError13, runtext::kWriteError14,       runtext::kWriteError15,   runtext::kWriteError16,
    runtext::kWriteError17, runtext::kWriteError18,       images::kFileError1Text,  images::kFileError2Text,
    runtext::kHexFileFault, runtext::kSelfProgramWarning, runtext::kFwNewerWarning, runtext::kCpNewerWarning,
};
