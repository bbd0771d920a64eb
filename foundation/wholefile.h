// Output that an interrupt never leaves half written: files replaced whole, appends held whole.
#pragma once

#include <fstream>
#include <string>

/// While one lives, the signals that end a run from the terminal or the system (SIGINT, SIGTERM,
/// SIGHUP) wait: one that arrives meanwhile ends the process as it would have, once the last one
/// goes. Held around each write of an output file, so that an interrupt at any moment leaves every
/// file as it stood before the write or after it, never between.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

/// An output file that replaces NAME whole: written beside it, as NAME.tmp in the same folder,
/// then renamed over it, so that NAME is at every moment the earlier whole file or the new one.
/// A NAME that is a symbolic link stays one: the file it names is replaced. A NAME that is no
/// regular file (a device) is written in place.
class ReplacedFile {
 public:
  /// Opens the file beside NAME (fatal "Cannot open output file \"NAME\"" when it cannot be).
  explicit ReplacedFile(std::string name);
  /// Removes the file beside NAME when Commit was not reached: NAME stays as it was.
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  /// The stream to write the new file to.
  std::ofstream& stream() { return out_; }
  /// Flushes and closes the new file and puts it in NAME's place (fatal "Cannot write output
  /// file \"NAME\"" when a write failed or the rename did).
  void Commit();

 private:
  std::string name_;     ///< the file replaced, as named
  std::string written_;  ///< the file written: beside the file NAME names, or NAME itself
  std::ofstream out_;    ///< open on written_
  InterruptsHeld held_;  ///< from the first byte to the rename
  bool done_ = false;    ///< Commit has run
};
