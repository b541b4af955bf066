#pragma once
// The journal of every pager: one JSON line per run, appended to
// $XDG_STATE_HOME/corvane-upgrade/runs.jsonl (~/.local/state/... without it). Written once the run
// has ended, so it never delays a run; a journal that cannot be written never fails one.
#include "run/RunRecord.h"

#include <string>

// The journal's file: $XDG_STATE_HOME/corvane-upgrade/runs.jsonl, else under $HOME/.local/state;
// empty when neither is set.
std::string DefaultJournalPath();

// The record as the journal's line (no line end).
std::string JournalLine(const RunRecord& record);

// Appends the record's line to `path` with one write on a file opened for appending, creating
// the folder when needed, so that runs on several cradles never mix their lines. Returns why it
// could not, or an empty text.
std::string AppendToJournal(const std::string& path, const RunRecord& record);

// The line's start time as the journal writes it: "2024-05-01T09:30:12Z".
std::string JournalTime(std::int64_t unixMs);
