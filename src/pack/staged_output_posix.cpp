#include "pack/staged_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "files/file_io.h"
#include "run_end/crash_report.h"

namespace {

// The staged file's name while it exists, for the handler of the signals
// that end a run from outside (Ctrl-C, a kill, a closed terminal): it
// removes the file and lets the signal end the process as it would have.
// The name is copied into a fixed buffer, which the handler may read.
char staged_path_for_signals[4096];
volatile std::sig_atomic_t staged_path_set = 0;
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_staged_and_end(int signal) {
  const int error = errno;
  if (staged_path_set) ::unlink(staged_path_for_signals);
  ::signal(signal, SIG_DFL);
  errno = error;
  ::raise(signal);
}

// The handlers in place before, put back once the file is committed or
// discarded, so that a caller's own handling (a harness's) is left as it was.
struct sigaction previous_actions[std::size(ending_signals)];

void remove_on_ending_signals(const std::string& path) {
  if (path.size() >= sizeof staged_path_for_signals) return;
  std::memcpy(staged_path_for_signals, path.c_str(), path.size() + 1);
  staged_path_set = 1;
  for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
    struct sigaction action {};
    action.sa_handler = remove_staged_and_end;
    sigemptyset(&action.sa_mask);
    for (int other : ending_signals) sigaddset(&action.sa_mask, other);
    ::sigaction(ending_signals[i], &action, &previous_actions[i]);
  }
}

void stop_removing_on_ending_signals() {
  stop_removing_on_crash();
  if (!staged_path_set) return;
  staged_path_set = 0;
  for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
    ::sigaction(ending_signals[i], &previous_actions[i], nullptr);
  }
}

// The ending signals held back from the open until the name is recorded,
// so that none can end the run between the two and leave the file behind;
// so are the crash report's, for one sent from outside (nothing in these
// few lines faults by itself).
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

struct ending_signals_held {
  sigset_t before{};
  ending_signals_held() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : ending_signals) sigaddset(&held, signal);
    for (int signal : fault_signals) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before);
  }
  ~ending_signals_held() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

}  // namespace

bool create_staged_output(const std::string& output, staged_output* staged) {
  const ending_signals_held held;
  if (!create_under_free_name(output, staged)) return false;
  remove_on_ending_signals(staged->path);
  remove_on_crash(staged->path.c_str(), staged->fd);
  return true;
}

bool write_staged_at(staged_output& staged, std::uint64_t offset, const void* data,
                     std::size_t count) {
  return write_at(staged.fd, offset, data, count);
}

bool commit_staged_output(staged_output& staged, const std::string& output) {
  const int fd = staged.fd;
  staged.fd = -1;
  if (::close(fd) != 0) return false;
  // The rename is the run's commit point. The ending signals are held from
  // just before it: one that comes before it still removes the staged file
  // and ends the run as stopped, once they are let through again after a
  // failed rename; one that comes after it waits, unanswered, until the
  // process ends with the status of the run that put OUTPUT in place. Only
  // this thread is left by then: the workers have stopped.
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  for (int signal : ending_signals) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  if (std::rename(staged.path.c_str(), output.c_str()) != 0) {
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return false;
  }
  stop_removing_on_ending_signals();
  return true;
}

void discard_staged_output(staged_output& staged) {
  const int error = errno;
  if (staged.fd >= 0) ::close(staged.fd);
  staged.fd = -1;
  ::unlink(staged.path.c_str());
  stop_removing_on_ending_signals();
  errno = error;
}
