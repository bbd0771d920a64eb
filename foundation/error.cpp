#include "foundation/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

int Verbose_Off = 0;

namespace {

// True once a fatal error ends the process.
bool EndingFatally = false;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define OLVU_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OLVU_LEAK_CHECKED 1
#endif
#endif

#ifdef OLVU_LEAK_CHECKED
// The leak sanitizer's end-of-process check asks this first. A fatal error ends the run where it
// stands, with what its callers hold still held: that is no leak. Every run that ends normally
// is checked.
extern "C" int __lsan_is_turned_off() { return EndingFatally ? 1 : 0; }
#endif

namespace {

// Reserve given back when the heap is exhausted, so the fatal report can still open its stream.
char* HeapReserve = nullptr;

// The one answer to a failed allocation anywhere (new, new[], the standard containers):
// the fatal heap message, exit status 1. A second failure while reporting aborts.
void HeapExhausted() {
  std::set_new_handler(nullptr);
  delete[] HeapReserve;
  HeapReserve = nullptr;
  OLVU_FATAL("Not space available on heap\n");
}

// Installed before main, so every entry of the system (and every test binary) has it.
[[maybe_unused]] const bool HeapHandlerInstalled = [] {
  HeapReserve = new char[1 << 16];
  std::set_new_handler(HeapExhausted);
  return true;
}();

// NAME.err and NAME.war of the data file; empty while no name is recorded.
std::string ErrorFileName;
std::string WarningFileName;
void* MemStart = nullptr;
void* MemFix = nullptr;
constexpr std::size_t ProbeSize = 100000;

// The source of the place a fatal report was met at in the data being read.
ReportPlace Place = nullptr;
// The place the next report names instead (empty: the source's).
std::string NextPlace;

// The place text of the report being ended. The source is taken away first: a fault met while
// finding the place ends the run without one, not in a loop.
std::string PlaceText() {
  const ReportPlace p = Place;
  Place = nullptr;
  if (!NextPlace.empty()) return NextPlace;
  return p ? p() : std::string();
}

// Lines of a fatal message the terminal shows; the rest is only in NAME.err.
constexpr int kEchoLines = 20;

// The terminal's copy of a fatal report in NAME.err, which pre- and post-processors read as it
// is: the message (its first kEchoLines lines) and the file's name. Nothing here takes heap
// memory: the report may be that there is none.
void EchoReport(std::string_view message, bool whole) {
  std::size_t cut = 0;
  for (int k = 0; k < kEchoLines && cut != std::string_view::npos; ++k) {
    cut = message.find('\n', cut);
    if (cut != std::string_view::npos) ++cut;
  }
  const bool more = !whole || (cut != std::string_view::npos && cut < message.size());
  std::string_view shown = message.substr(0, cut);
  while (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
  std::cerr << " ERROR DETECTED (" << ErrorFileName << "):\n -->\t" << shown << "\n";
  if (more) std::cerr << "\t... the rest is in " << ErrorFileName << "\n";
}

// EchoReport of the report just written to NAME.err: what follows its banner.
void EchoReportFile() {
  char text[8192];
  const int fd = ::open(ErrorFileName.c_str(), O_RDONLY);
  if (fd < 0) return;
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  if (got <= 0) return;
  std::string_view report(text, static_cast<std::size_t>(got));
  const auto arrow = report.find(" -->\t");
  if (arrow != std::string_view::npos) report.remove_prefix(arrow + 5);
  EchoReport(report, got < static_cast<ssize_t>(sizeof text));
}

std::ostream* OpenReport(const std::string& path, bool append) {
  if (path.empty()) return &std::cerr;
  auto f = std::make_unique<std::ofstream>();
  if (!OpenFileStream(*f, path.c_str(), append)) return &std::cerr;
  return f.release();  // CloseStream deletes it
}

}  // namespace

// Every file the system writes is created rw-rw-r-- (through the umask);
// std::ofstream alone would ask for 0666, so the file is created first with the wanted mode.
bool OpenFileStream(std::ofstream& out, const char* name, bool append) {
  int fd = ::open(name, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0664);
  if (fd < 0) return false;
  ::close(fd);
  out.open(name, append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
  return out.is_open() && out.good();
}

void OpenOutputFile(std::ofstream& out, const char* name, bool append) {
  if (!OpenFileStream(out, name, append)) OLVU_FATAL("Cannot open output file \"" << name << "\"\n");
}

void MemoryControlOn(const char* name) {
  if (name) {
    ErrorFileName = std::string(name) + ".err";
    WarningFileName = std::string(name) + ".war";
    std::cout << std::endl;
    std::cerr << std::endl;
  }
  MemStart = std::malloc(ProbeSize);
  if (!MemStart) std::cerr << "Not space available on heap\n";
  std::free(MemStart);
  MemFix = std::malloc(ProbeSize);
  if (!MemFix) std::cerr << "Not space available on heap\n";
  if (MemFix != MemStart && Verbose_Off <= 1) {
    std::ostream* w = WriteWarning(__FILE__, __LINE__, 0);
    *w << "Can't verify \"new\"/\"delete\" instructions" << std::endl;
    CloseStream(w);
  }
}

void MemoryControlOff() {
  std::cout.flush();
  std::cerr.flush();
  void* moved = std::realloc(MemFix, ProbeSize);
  if (moved) MemFix = moved;
  std::free(MemFix);
  if (MemFix != MemStart && Verbose_Off <= 1) {
    std::ostream* w = WriteWarning(__FILE__, __LINE__, 0);
    *w << "Not all memory allocated has been deallocated.\n\t(Verify that"
       << " each \"new\" instruction has a \"delete\" instruction)" << std::endl;
    CloseStream(w);
  }
  MemFix = nullptr;
  WarningFileName.clear();
  ErrorFileName.clear();
}

void ResetReportState() {
  Verbose_Off = 0;
  NextPlace.clear();
  ErrorFileName.clear();
  WarningFileName.clear();
  std::free(MemFix);
  MemStart = MemFix = nullptr;
}

std::ostream* WriteError(const char*, int) {
  std::ostream* s = OpenReport(ErrorFileName, false);
  *s << "\n\n";
  if (s != &std::cerr) *s << " ERROR DETECTED :\n\n" << "\n -->\t";
  return s;
}

std::ostream* WriteWarning(const char*, int, int level) {
  std::ostream* s = OpenReport(WarningFileName, true);
  if (level != 0)
    *s << "\t***  WARNING! LEVEL " << level << " ***\n";
  else
    *s << "\t***       WARNING!       ***\n";
  *s << " -->\t";
  return s;
}

std::ostream* WriteNotice() {
  std::ostream* s = OpenReport(WarningFileName, true);
  *s << " -->\t";
  return s;
}

void WriteError(const char*, int, const char* message) {
  const std::string stars(73, '*');
  std::ostream* s = OpenReport(ErrorFileName, false);
  *s << "\n\n" << " " << stars << "\n\n" << " ERROR DETECTED :\n\n" << "\n -->\t" << message << "\n\n"
     << " " << stars << "\n\n";
  if (s == &std::cerr) EndFatal(s);
  EndingFatally = true;
  CloseStream(s);
  // The terminal gets the frame around its copy of the message.
  std::cerr << "\n\n " << stars << "\n\n";
  EchoReport(message, true);
  std::cerr << "\n " << stars << "\n\n";
  std::cout.flush();
  std::cerr.flush();
  std::exit(1);
}

void WriteWarning(const char* file, int line, const char* message, int level) {
  if (Verbose_Off > 1) return;
  std::ostream* s = WriteWarning(file, line, level);
  *s << message << std::endl;
  CloseStream(s);
}

void WriteNotice(const char* message) {
  if (Verbose_Off > 0) return;
  std::ostream* s = WriteNotice();
  *s << message << std::endl;
  CloseStream(s);
}

void SetReportPlace(ReportPlace place) { Place = place; }

void SetNextReportPlace(std::string place) { NextPlace = std::move(place); }

void CloseStream(std::ostream* stream) {
  if (stream && stream != &std::cerr) delete stream;
}

void EndFatal(std::ostream* stream) {
  EndingFatally = true;
  *stream << PlaceText();
  stream->flush();
  const bool toFile = stream != &std::cerr;
  CloseStream(stream);
  std::cout.flush();
  if (toFile) EchoReportFile();
  std::cerr.flush();
  std::exit(1);
}
