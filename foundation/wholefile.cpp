#include "foundation/wholefile.h"

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/error.h"

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Sections holding the interrupts, and the interrupt that arrived during one (0: none). Lock-free
// atomics: the handler may run on any thread of the process, at any moment.
std::atomic<int> Holding{0};
std::atomic<int> Pending{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Ends the process by `sig` as if no handler were installed (async-signal-safe).
void Deliver(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

extern "C" void OnInterrupt(int sig) {
  if (Holding.load() > 0) {
    Pending.store(sig);
    // The section may have ended between the test and the store: then it did not see the signal.
    if (Holding.load() > 0) return;
  }
  Deliver(sig);
}

// Installed once, at the first section: an interrupt outside every section ends the process at
// once, as before. A signal the process ignores (a run under nohup) stays ignored.
void Install() {
  static const bool installed = [] {
    for (int sig : kInterrupts) {
      struct sigaction old{};
      if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
      struct sigaction sa{};
      sa.sa_handler = OnInterrupt;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      sigaction(sig, &sa, nullptr);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

InterruptsHeld::InterruptsHeld() {
  Install();
  Holding.fetch_add(1);
}

InterruptsHeld::~InterruptsHeld() {
  if (Holding.fetch_sub(1) != 1) return;
  if (const int sig = Pending.exchange(0)) Deliver(sig);
}

namespace {

// The file a replacement writes: beside the regular file that `name` names (through a symbolic
// link), or `name` itself when that is no regular file and cannot be replaced by a rename.
std::string WrittenFor(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::weakly_canonical(name, ec);
  if (ec) return name + ".tmp";
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return name;
  return target.string() + ".tmp";
}

}  // namespace

ReplacedFile::ReplacedFile(std::string name) : name_(std::move(name)), written_(WrittenFor(name_)) {
  if (!OpenFileStream(out_, written_.c_str(), false)) OLVU_FATAL("Cannot open output file \"" << name_ << "\"\n");
}

ReplacedFile::~ReplacedFile() {
  if (done_) return;
  out_.close();
  if (written_ != name_) std::remove(written_.c_str());
}

void ReplacedFile::Commit() {
  out_.flush();
  const bool written = !out_.fail();
  out_.close();
  done_ = true;
  if (!written || out_.fail()) {
    if (written_ != name_) std::remove(written_.c_str());
    OLVU_FATAL("Cannot write output file \"" << name_ << "\"\n");
  }
  if (written_ == name_) return;
  const std::string target = written_.substr(0, written_.size() - 4);
  if (std::rename(written_.c_str(), target.c_str()) != 0) {
    std::remove(written_.c_str());
    OLVU_FATAL("Cannot write output file \"" << name_ << "\"\n");
  }
}
