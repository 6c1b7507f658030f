// cli/workers: the parent hands each worker its tunes over a socket of its own and reads back
// each tune's status and what it printed, in the order handed. So it knows at every moment which
// tune each worker is doing (the first it holds), a worker that ends leaves no tune unnamed, and
// the messages of two tunes never mix, whatever standard output is (a pipe takes only small
// writes whole). A worker whose tunes are quick holds a second one, waiting in its socket, so
// that it goes on without waiting for the parent to hear of the first: for the short tunes of a
// tunebook that wait was as long as the tune. A long one (a render) holds one at a time, so that
// the next tune goes to whichever worker is free first.
#include "cli/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <numeric>
#include <string>

#include "cli/commands.h"
#include "cli/control_host.h"
#include "cli/file_progress.h"
#include "cli/streams.h"

namespace melodi::cli {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
using Clock = std::chrono::steady_clock;
constexpr Clock::duration kQuickTune = std::chrono::milliseconds(5);

// What a worker sends back for a tune, before the bytes it printed on each stream.
struct ResultHeader {
  std::int32_t status;
  std::uint64_t out_size;
  std::uint64_t err_size;
};

bool send_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

volatile std::sig_atomic_t g_stop = 0; // the stop signal the parent was sent
int g_wake = -1;                       // written by its handler, so that poll returns

void on_stop(int signal) {
  const int saved_errno = errno;
  g_stop = signal;
  const char byte = 0;
  if (g_wake >= 0) (void)!::write(g_wake, &byte, 1);
  errno = saved_errno;
}

void set_stop_action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals)
    sigaction(signal, &action, nullptr);
}

// The parent's stop signals, caught while the workers run, and told by a pipe that poll
// watches; the default actions come back at its end. The signals are blocked across a fork,
// so that a new worker takes the default actions before any can reach it.
class StopSignals {
public:
  StopSignals() {
    g_stop = 0;
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    g_wake = fds_[1];
    set_stop_action(on_stop);
  }
  ~StopSignals() { end(); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int wake_fd() const { return fds_[0]; }
  void end() {
    if (ended_) return;
    ended_ = true;
    set_stop_action(SIG_DFL);
    g_wake = -1;
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  void drain() const {
    char bytes[64];
    while (::read(fds_[0], bytes, sizeof bytes) > 0) {
    }
  }
  // In a new worker: the default actions, and the pipe closed.
  void leave() {
    set_stop_action(SIG_DFL);
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }

private:
  int fds_[2];
  bool ended_ = false;
};

class SignalsBlocked {
public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals)
      sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
  sigset_t old_;
};

// A worker's life: a tune's index read, the tune done with its messages kept, the result sent
// back; until the parent has no more (end of file) or a tune was stopped by a signal.
[[noreturn]] void work(int socket, const std::vector<TuneInput>& inputs, const TuneJob& job) {
  int code = kExitSuccess;
  try {
    std::uint32_t index = 0;
    while (read_all(socket, &index, sizeof index) && index < inputs.size()) {
      std::string out;
      std::string err;
      int status = kExitSuccess;
      {
        const StreamCapture capture;
        status = job.each(inputs[index]);
        out = capture.out();
        err = capture.err();
      }
      const ResultHeader header{status, out.size(), err.size()};
      if (!send_all(socket, &header, sizeof header) || !send_all(socket, out.data(), out.size()) ||
          !send_all(socket, err.data(), err.size()) || status >= kExitSignalBase)
        break;
    }
  } catch (...) {
    code = kExitError; // the parent names the tune this worker held
  }
  std::fflush(nullptr);
  std::_Exit(code);
}

// The order the workers take the tunes in: with the job's lengths, the longest first (those it
// cannot tell before all, as any of them may be the longest) and tunes of one length as given;
// else as given. The run then ends about when its longest tune does, or when the work shared
// out evenly would, not a long tune's time after the others.
std::vector<std::size_t> hand_out_order(const std::vector<TuneInput>& inputs, const TuneJob& job) {
  std::vector<std::size_t> order(inputs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (!job.length) return order;
  std::vector<double> lengths;
  lengths.reserve(inputs.size());
  for (const TuneInput& input : inputs)
    lengths.push_back(job.length(input).value_or(std::numeric_limits<double>::infinity()));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
  return order;
}

struct Worker {
  pid_t pid;
  int socket;
  std::deque<std::size_t> held; // the tunes handed and not yet reported, the one under way first
  Clock::time_point since;      // when the tune under way began, as the parent can tell
  bool quick = false;           // its last tune took less than kQuickTune
  bool open = true;
};

// Why a worker that ended did so, from its wait status.
std::string end_of(int code) {
  if (WIFSIGNALED(code))
    return "its worker process was killed by signal " + std::to_string(WTERMSIG(code)) + " (" +
           strsignal(WTERMSIG(code)) + ")";
  return "its worker process ended with status " +
         std::to_string(WIFEXITED(code) ? WEXITSTATUS(code) : -1);
}

class Pool {
public:
  Pool(const std::vector<TuneInput>& inputs, const TuneJob& job)
      : inputs_(inputs), job_(job), progress_(inputs.size()) {
    const std::vector<std::size_t> order = hand_out_order(inputs, job);
    waiting_.assign(order.begin(), order.end());
  }
  ~Pool() {
    for (Worker& worker : workers_)
      if (worker.open) end(worker, false);
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  int run(std::size_t jobs) {
    start(jobs);
    for (Worker& worker : workers_)
      give(worker);
    bool forwarded = false;
    while (wait_for_results()) {
      if (g_stop != 0 && !forwarded) forward();
      forwarded = g_stop != 0;
    }
    signals_.end();
    if (g_stop == 0) do_the_rest();
    return g_stop != 0 ? std::max(status_, kExitSignalBase + g_stop) : status_;
  }

private:
  void start(std::size_t jobs) {
    int fork_error = 0;
    while (workers_.size() < jobs && g_stop == 0) {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        fork_error = errno;
        break;
      }
      std::fflush(nullptr);
      pid_t pid = -1;
      {
        const SignalsBlocked blocked;
        pid = fork();
        fork_error = errno;
        if (pid == 0) {
          signals_.leave();
          for (const Worker& other : workers_)
            ::close(other.socket);
          ::close(ends[0]);
        }
      }
      if (pid == 0) work(ends[1], inputs_, job_);
      ::close(ends[1]);
      if (pid < 0) {
        ::close(ends[0]);
        break;
      }
      workers_.push_back(Worker{pid, ends[0], {}, {}});
    }
    if (workers_.size() == jobs || g_stop != 0) return;
    stderr_stream() << "melodi: warning: ";
    if (workers_.empty())
      stderr_stream() << "no worker process could be started (" << std::strerror(fork_error)
                      << "): the tunes are done one after another\n";
    else
      stderr_stream() << "only " << workers_.size() << " of " << jobs
                      << " worker processes could be started (" << std::strerror(fork_error)
                      << ")\n";
  }

  // Tunes to worker until it holds one (two when it is quick), or the end of its work once it
  // holds none.
  void give(Worker& worker) {
    const std::size_t in_hand = worker.quick ? 2 : 1;
    while (g_stop == 0 && !waiting_.empty() && worker.held.size() < in_hand) {
      const auto index = static_cast<std::uint32_t>(waiting_.front());
      if (!send_all(worker.socket, &index, sizeof index)) break;
      if (worker.held.empty()) worker.since = Clock::now();
      worker.held.push_back(waiting_.front());
      waiting_.pop_front();
    }
    if (worker.held.empty()) shutdown(worker.socket, SHUT_WR);
  }

  // Handles what the workers sent; false once none is left.
  bool wait_for_results() {
    std::vector<pollfd> polled{{signals_.wake_fd(), POLLIN, 0}};
    std::vector<Worker*> polled_workers;
    for (Worker& worker : workers_) {
      if (!worker.open) continue;
      polled.push_back({worker.socket, POLLIN, 0});
      polled_workers.push_back(&worker);
    }
    if (polled_workers.empty()) return false;
    if (poll(polled.data(), polled.size(), -1) < 0) return true; // EINTR: a signal
    if (polled[0].revents != 0) signals_.drain();
    for (std::size_t k = 0; k < polled_workers.size(); ++k)
      if (polled[k + 1].revents != 0) receive(*polled_workers[k]);
    return true;
  }

  void receive(Worker& worker) {
    ResultHeader header{};
    if (!read_all(worker.socket, &header, sizeof header)) return end(worker, true);
    std::string out(header.out_size, '\0');
    std::string err(header.err_size, '\0');
    if (!read_all(worker.socket, out.data(), out.size()) ||
        !read_all(worker.socket, err.data(), err.size()))
      return end(worker, true);
    progress_.clear();
    stderr_stream() << err;
    stdout_stream() << out << std::flush;
    std::fflush(stdout);
    progress_.done();
    status_ = std::max(status_, static_cast<int>(header.status));
    if (!worker.held.empty()) worker.held.pop_front();
    const Clock::time_point now = Clock::now();
    worker.quick = now - worker.since < kQuickTune;
    worker.since = now; // the next tune held began as this one ended
    give(worker);
  }

  // The worker's end, waited for; the tune it was doing, when told, named as not done, and the
  // ones it had not begun given back for another to do.
  void end(Worker& worker, bool tell) {
    ::close(worker.socket);
    worker.open = false;
    int code = 0;
    while (waitpid(worker.pid, &code, 0) < 0 && errno == EINTR) {
    }
    if (!tell || worker.held.empty()) return;
    const std::size_t doing = worker.held.front();
    worker.held.pop_front();
    waiting_.insert(waiting_.begin(), worker.held.begin(), worker.held.end());
    worker.held.clear();
    for (Worker& other : workers_)
      if (other.open) give(other);
    const std::string& name = inputs_[doing].file;
    const std::string message = "not done: " + end_of(code);
    progress_.clear();
    stderr_stream() << "melodi: error: " << name << ": " << message << "\n";
    if (job_.json != Json::kNone) print_json(input_error_json(name, message), stdout_stream());
    std::fflush(stdout);
    progress_.done();
    status_ = std::max(status_, kExitError);
  }

  // The stop signal, passed on to every worker; one that holds no tune is told to end.
  void forward() {
    for (Worker& worker : workers_) {
      if (!worker.open) continue;
      kill(worker.pid, g_stop);
      if (worker.held.empty()) shutdown(worker.socket, SHUT_WR);
    }
  }

  // The tunes no worker took, done here: none could be started, or all have ended.
  void do_the_rest() {
    for (; !waiting_.empty(); waiting_.pop_front()) {
      progress_.clear();
      status_ = std::max(status_, job_.each(inputs_[waiting_.front()]));
      progress_.done();
    }
  }

  const std::vector<TuneInput>& inputs_;
  const TuneJob& job_;
  StopSignals signals_;
  FileProgress progress_;
  std::vector<Worker> workers_;
  std::deque<std::size_t> waiting_; // the tunes no worker holds, the next to hand out first
  int status_ = kExitSuccess;
};

} // namespace

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return static_cast<unsigned>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

int each_tune(unsigned jobs, const std::vector<TuneInput>& inputs, const TuneJob& job) {
  const std::size_t workers =
      std::min<std::size_t>({jobs, inputs.size(), static_cast<std::size_t>(usable_cores())});
  if (workers > 1) return Pool(inputs, job).run(workers);
  FileProgress progress(inputs.size());
  int status = kExitSuccess;
  for (const TuneInput& input : inputs) {
    progress.clear(); // whatever the tune says starts a line of its own
    status = std::max(status, job.each(input));
    progress.done();
  }
  return status;
}

} // namespace melodi::cli
