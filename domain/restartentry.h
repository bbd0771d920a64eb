// What the restart readers of a domain and of its sets share: how an entry is read and named in
// messages, and the notices for an entry the file lacks or the run rebuilds.
#pragma once

#include <string>

class Input;
class ReaVec;

/// The words that name restart entry `entry` of `owner` (the domain's name; a set's entry names
/// the set too) in a message: the restart file `in` reads, the entry and its owner.
std::string RestartEntryName(Input* in, const char* owner, const std::string& entry);

/// The length that restart entry `entry` of `owner` gives after `lenWord` on the current line.
/// Ends the run with a message that names the file and the entry, then the reader's words and
/// both counts, unless it is `expected` (when expected is 0: any length of 0 or more).
int RestartEntryLength(Input* in, const char* owner, const std::string& entry, unsigned expected,
                       const char* lenWord = "len");

/// Reads the values of restart entry `entry` of `owner` into v after checking its length against
/// `expected` (RestartEntryLength), as the reader's GetAsciiReaVec does with `mode`; values that
/// cannot be read end the run with a message naming the file and the entry first.
int ReadRestartEntry(Input* in, const char* owner, const std::string& entry, unsigned expected, ReaVec& v, int mode,
                     const char* lenWord = "len");

/// The notice that the restart file holds no entry `key` of `owner`, saying what the run does
/// `instead`; `older` when an older program did not write the entry.
void AbsentRestartNotice(const char* owner, const std::string& key, const char* instead, bool older);

/// The notice that the restart file holds no entry `key` of `owner` (an older file), saying what
/// the run does `instead`.
void OlderRestartNotice(const char* owner, const char* key, const char* instead);

/// The one notice that entry `key` of `owner`, which the data and the restored fields determine,
/// disagrees with them (`where`: the first value that does, as the file holds it and as the run
/// gives it), what the run did instead (`done`), and why: the data changed since the file was
/// written, or an older program wrote it.
void RebuiltRestartNotice(const char* owner, const std::string& key, const char* done, const std::string& where);
