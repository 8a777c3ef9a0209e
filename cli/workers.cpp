/*
 * Runs many jobs at once, each in a forked worker process that writes its own .out and .log files
 * and sends a short status back through a pipe. ConflictingJobs finds jobs that would write the
 * same file, and MakeOutputFolder prepares the folder; neither is called from RunManyJobs, so a
 * caller has to run them first. RunManyJobs drives a Runner, which blocks child and stop signals
 * and takes them one by one in its loop instead of in handlers. When the loop ends it prints the
 * statuses in the order of the jobs, or dies by the stop signal that ended it.
 */
#include "cli/workers.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/file_write.h"
#include "cli/job.h"
#include "cli/output.h"

namespace kelvora::cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// When no worker is running and none can be started, retry this often before giving up.
constexpr int kStartAttempts = 50;
constexpr long kStartRetryNanoseconds = 100'000'000;

// With outDir "out", the job "runs/a.txt" and suffix ".out" give "out/a.txt.out"; without outDir
// they give "runs/a.txt.out". Dropping the folder means that jobs from different folders can meet
// in one name, which ConflictingJobs looks for.
std::string OutputPath(const ManyJobs& many, const std::string& job, const char* suffix) {
  std::string base = job;
  if (!many.outDir.empty()) {
    const size_t slash = job.find_last_of('/');
    base = many.outDir + "/" + (slash == std::string::npos ? job : job.substr(slash + 1));
  }
  return base + suffix;
}

bool WriteResultsOrReport(const JobOutcome& outcome, const std::string& path, bool json,
                          std::string* error) {
  // Formatting the results may run out of memory. Caught here, it becomes this job's error, so the
  // worker still writes its log and status.
  try {
    return WriteResults(outcome, path, json, error);
  } catch (const std::bad_alloc&) {
    *error = "out of memory while writing the results";
    return false;
  }
}

// Runs one job in this (worker) process and writes its one-line status to `report`.
int WorkerMain(const ManyJobs& many, const std::string& job, int report) {
  std::string log;
  embedded::setConsoleSink([&](std::string_view s) { log += s; });
  embedded::setWarningSink([&](std::string_view s) { log += "Warning: " + std::string(s) + "\n"; });
  JobRequest request;
  request.jobPath = job;
  // The workers already use every core: each job refits on one thread unless it says otherwise.
  request.leadingPrefs = "#threads 1";
  request.extraPrefs = many.extraPrefs;
  JobOutcome outcome;
  try {
    outcome = RunJob(request);
  } catch (const std::bad_alloc&) {
    outcome = JobOutcome();
    outcome.error = "out of memory while running the job";
  }
  const std::string out = OutputPath(many, job, ".out");
  std::string status = "ok";
  std::string error;
  if (!outcome.ok) {
    status = "error: " + outcome.error;
  } else if (!WriteResultsOrReport(outcome, out, many.json, &error)) {
    status = "error: " + error, outcome.ok = false;
  }
  // The log is written for a failed job as well. If the log fails too, the job's first error stays
  // in the status.
  if (!WriteWholeFile(OutputPath(many, job, ".log"), log, &error) && outcome.ok)
    status = "error: " + error, outcome.ok = false;
  // A failed job leaves no .out file, not even one from an earlier run that could be taken for its
  // result.
  if (!outcome.ok) std::remove(out.c_str());
  (void)!write(report, status.data(), status.size());
  return outcome.ok ? 0 : 1;
}

// These errors mean that processes, descriptors or memory are short for now, which may pass when
// another worker ends. Other errors fail the job at once.
bool CanRetryStart(int error) {
  return error == EAGAIN || error == EMFILE || error == ENFILE || error == ENOMEM;
}

std::string WorkerEnd(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    const char* name = strsignal(signal);
    return "error: worker killed by signal " + std::to_string(signal) + " (" +
           (name != nullptr ? name : "unknown") + ")";
  }
  return "error: worker ended abnormally (exit status " +
         std::to_string(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1) + ")";
}

class Runner {
 public:
  // The signals are blocked before the first fork, so one that arrives between a check and the
  // next wait stays pending instead of being lost. many is kept by reference and must outlive the
  // Runner.
  explicit Runner(const ManyJobs& many) : many_(many), status_(many.jobs.size()) {
    sigemptyset(&events_);
    sigaddset(&events_, SIGCHLD);
    for (int s : kStopSignals) sigaddset(&events_, s);
    sigprocmask(SIG_BLOCK, &events_, &savedMask_);
  }
  ~Runner() { sigprocmask(SIG_SETMASK, &savedMask_, nullptr); }

  int Run() {
    size_t next = 0;
    int attempts = 0;
    while ((next < many_.jobs.size() || !running_.empty()) && stopSignal_ == 0) {
      // Needs a parallel of at least 1, since with 0 no worker would start and the wait below
      // would have nothing to wait for.
      if (next < many_.jobs.size() && running_.size() < many_.parallel) {
        const int error = Start(next);
        if (error == 0) {
          ++next, attempts = 0;
          continue;
        }
        // Attempts count only while no worker runs, because otherwise the end of one may free what
        // is missing. With 50 waits of 0.1 s a job is given up after about five seconds, and the
        // next one starts counting from 0.
        if (!CanRetryStart(error) || (running_.empty() && ++attempts > kStartAttempts)) {
          status_[next++] = std::string("error: cannot start a worker: ") + std::strerror(error);
          ++failed_, attempts = 0;
          continue;
        }
        // Wait for a worker to end (or, with none running, a moment) and try again.
        WaitForEvent(running_.empty());
        continue;
      }
      WaitForEvent(false);
    }
    if (stopSignal_ != 0) StopAll();
    return failed_;
  }

  int stopSignal() const { return stopSignal_; }
  const std::vector<std::string>& status() const { return status_; }

 private:
  struct Worker {
    size_t index;
    int pipe;
  };

  // 0 when the worker runs; otherwise the errno of the failed pipe or fork.
  int Start(size_t index) {
    int fds[2];
    if (pipe(fds) != 0) return errno;
    // Text still buffered would be copied into the child and could be printed twice.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      for (const auto& [other, worker] : running_) close(worker.pipe);
      // The child inherits the blocked mask; without this the SIGTERM from StopAll would stay
      // pending and the worker would run on.
      sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
      _exit(WorkerMain(many_, many_.jobs[index], fds[1]));
    }
    // Saved first because close may change errno.
    const int forkErrno = errno;
    // The parent gives up its write end so that Collect sees the end of the pipe once the worker
    // is gone. Closing it before the next fork also keeps later workers from inheriting it.
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      return forkErrno;
    }
    running_[pid] = {index, fds[0]};
    return 0;
  }

  void WaitForEvent(bool briefly) {
    siginfo_t info;
    int signal;
    if (briefly) {
      const timespec wait = {0, kStartRetryNanoseconds};
      signal = sigtimedwait(&events_, &info, &wait);
    } else {
      signal = sigwaitinfo(&events_, &info);
    }
    if (signal < 0) return;  // timed out or interrupted: the caller looks again
    if (signal == SIGCHLD)
      ReapEnded();
    else
      stopSignal_ = signal;
  }

  // Several workers may end while a single SIGCHLD is pending, so this loops until none is left to
  // reap.
  void ReapEnded() {
    int waitStatus = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &waitStatus, WNOHANG)) > 0) Collect(pid, waitStatus);
  }

  void Collect(pid_t pid, int waitStatus) {
    const auto found = running_.find(pid);
    if (found == running_.end()) return;
    const Worker worker = found->second;
    running_.erase(found);
    std::string& status = status_[worker.index];
    char buffer[512];
    ssize_t n;
    while ((n = read(worker.pipe, buffer, sizeof buffer)) > 0) status.append(buffer, n);
    close(worker.pipe);
    const bool ok = WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
    if (ok) return;
    ++failed_;
    // A status of "ok" with a bad exit means that the worker died after sending it, so it is
    // replaced. Other text is the worker's own error message and is kept.
    if (status.empty() || status == "ok") {
      // The worker died without finishing its job: nothing it wrote, and no result of an
      // earlier run, may stay.
      status = WorkerEnd(waitStatus);
      const std::string& job = many_.jobs[worker.index];
      for (const char* suffix : {".out", ".log"}) {
        const std::string path = OutputPath(many_, job, suffix);
        // The pid is that of the dead worker, whose temporary file this names.
        std::remove(TemporaryName(path, pid).c_str());
        if (std::string(suffix) == ".out") std::remove(path.c_str());
      }
    }
  }

  void StopAll() {
    for (const auto& [pid, worker] : running_) kill(pid, SIGTERM);
    while (!running_.empty()) {
      int waitStatus = 0;
      const pid_t pid = waitpid(-1, &waitStatus, 0);
      // An interrupted wait is repeated. Other errors leave the loop, as no child could be
      // collected any more and running_ would never empty.
      if (pid < 0 && errno == EINTR) continue;
      if (pid < 0) break;
      Collect(pid, waitStatus);
    }
  }

  const ManyJobs& many_;
  std::vector<std::string> status_;
  std::map<pid_t, Worker> running_;
  sigset_t events_;
  sigset_t savedMask_;
  int failed_ = 0;
  int stopSignal_ = 0;
};

}  // namespace

std::string ConflictingJobs(const ManyJobs& many) {
  std::map<std::string, std::string> writers;  // the file a job writes, by what identifies it
  bool standardInput = false;
  for (const std::string& job : many.jobs) {
    if (job == "-") {
      if (standardInput) return "standard input (-) can be named only once";
      standardInput = true;
    }
    std::string key = OutputPath(many, job, ".out");
    char resolved[PATH_MAX];
    // Without an output folder each job writes beside its input, so the resolved path is the key
    // and "a.txt" and "./a.txt" count as one job. If the path cannot be resolved, the output name
    // stays the key.
    if (many.outDir.empty() && realpath(job.c_str(), resolved) != nullptr) key = resolved;
    const auto [found, added] = writers.emplace(key, job);
    if (!added)
      return "jobs \"" + found->second + "\" and \"" + job + "\" would both write \"" +
             OutputPath(many, job, ".out") + "\"";
  }
  return "";
}

bool MakeOutputFolder(const std::string& folder, std::string* error) {
  // Goes through the prefixes in turn: "a/b/c" tries "a", "a/b" and then the whole name, where
  // slash becomes npos and ends the loop. The search starts at index 1, so the root of an absolute
  // path is not taken as an empty name.
  for (size_t slash = 0; slash != std::string::npos;) {
    slash = folder.find('/', slash + 1);
    const std::string prefix = folder.substr(0, slash);
    struct stat st;
    if (stat(prefix.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      errno = ENOTDIR;
    } else if (errno == ENOENT && mkdir(prefix.c_str(), 0777) == 0) {
      continue;
    }
    *error = "cannot create the folder \"" + folder + "\": " + std::strerror(errno);
    return false;
  }
  return true;
}

int RunManyJobs(const ManyJobs& many) {
  int failed = 0;
  int stopSignal = 0;
  std::string summary;
  {
    // The inner block ends the Runner before the signal is raised below, since its destructor
    // restores the mask; a signal raised while blocked would not end the process.
    Runner runner(many);
    failed = runner.Run();
    stopSignal = runner.stopSignal();
    for (size_t i = 0; i < many.jobs.size(); ++i)
      summary += many.jobs[i] + ": " + (runner.status()[i].empty() ? "not run" : runner.status()[i]) + "\n";
  }
  if (stopSignal != 0) {
    // The stop signal is still pending while blocked; unblocking it ends this process.
    std::signal(stopSignal, SIG_DFL);
    // The wait in Runner has already consumed the signal, so it is sent again with its default
    // action, and the caller's shell sees a death by signal and not an ordinary exit.
    raise(stopSignal);
  }
  std::string error;
  if (!WriteStandardOutput(summary, &error)) {
    std::fprintf(stderr, "kelvora: error: %s\n", error.c_str());
    // A summary that could not be written counts as one more failure, so the result is above 0
    // even when all jobs went well.
    ++failed;
  }
  return failed;
}

}  // namespace kelvora::cli
