#include "cli/workers.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include "cli/job.h"
#include "cli/output.h"

namespace kelvora::cli {

namespace {

std::string OutputPath(const ManyJobs& many, const std::string& job, const char* suffix) {
  std::string base = job;
  if (!many.outDir.empty()) {
    const size_t slash = job.find_last_of('/');
    base = many.outDir + "/" + (slash == std::string::npos ? job : job.substr(slash + 1));
  }
  return base + suffix;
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
  JobOutcome outcome = RunJob(request);
  std::string status = "ok";
  if (outcome.ok) {
    std::string error;
    if (!WriteResults(outcome, OutputPath(many, job, ".out"), many.json, &error))
      status = "error: " + error, outcome.ok = false;
  } else {
    status = "error: " + outcome.error;
    std::remove(OutputPath(many, job, ".out").c_str());
  }
  std::ofstream(OutputPath(many, job, ".log"), std::ios::binary) << log;
  (void)!write(report, status.data(), status.size());
  return outcome.ok ? 0 : 1;
}

}  // namespace

int RunManyJobs(const ManyJobs& many) {
  struct Running {
    size_t index;
    int pipe;
  };
  std::map<pid_t, Running> running;
  std::vector<std::string> status(many.jobs.size());
  int failed = 0;
  size_t next = 0;

  auto collect = [&](pid_t pid, int waitStatus) {
    const Running r = running[pid];
    running.erase(pid);
    char buffer[512];
    ssize_t n;
    while ((n = read(r.pipe, buffer, sizeof buffer)) > 0) status[r.index].append(buffer, n);
    close(r.pipe);
    const bool ok = WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
    if (status[r.index].empty()) status[r.index] = "error: worker ended abnormally";
    if (!ok) ++failed;
  };

  while (next < many.jobs.size() || !running.empty()) {
    if (next < many.jobs.size() && running.size() < many.parallel) {
      int fds[2];
      if (pipe(fds) != 0) {
        status[next] = "error: cannot start a worker";
        ++failed, ++next;
        continue;
      }
      std::cout.flush();
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        _exit(WorkerMain(many, many.jobs[next], fds[1]));
      }
      close(fds[1]);
      if (pid < 0) {
        close(fds[0]);
        status[next] = "error: cannot start a worker";
        ++failed, ++next;
        continue;
      }
      running[pid] = {next++, fds[0]};
      continue;
    }
    int waitStatus = 0;
    const pid_t pid = wait(&waitStatus);
    if (pid > 0 && running.count(pid)) collect(pid, waitStatus);
  }
  for (size_t i = 0; i < many.jobs.size(); ++i)
    std::cout << many.jobs[i] << ": " << status[i] << "\n";
  return failed;
}

}  // namespace kelvora::cli
