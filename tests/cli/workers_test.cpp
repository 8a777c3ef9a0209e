// Many jobs in worker processes: output folders and names, workers that cannot start or
// die, and stopping the lot.
#include "cli_support.h"

#include <csignal>
#include <thread>

namespace kelvora {
namespace {

const std::string kJob = "#verbose false\n#runs 5\n#data\n1 20 20\n2 30 10\n3 38 2\n4 40 0\n";
// Long enough to be caught running (several seconds).
const std::string kLongJob = "#verbose false\n#runs 500000\n#data\n1 20 20\n2 30 10\n3 38 2\n4 40 0\n";

// The pids of the live children of `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                   "/children");
  pid_t pid;
  while (in >> pid) children.push_back(pid);
  return children;
}

bool Alive(pid_t pid) {
  // A zombie is as good as gone: it runs no more.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  return paren != std::string::npos && text.size() > paren + 2 && text[paren + 2] != 'Z';
}

// Starts the program in the background in the test folder; its output goes to files.
pid_t Start(const std::string& dir, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::freopen("stdout", "w", stdout);
    std::freopen("stderr", "w", stderr);
    std::vector<char*> argv;
    std::string program = kCli;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits until `parent` has `count` children (for at most two minutes: a guard, however busy
// the machine).
std::vector<pid_t> AwaitChildren(pid_t parent, size_t count) {
  for (int i = 0; i < 12000; ++i) {
    std::vector<pid_t> children = ChildrenOf(parent);
    if (children.size() >= count) return children;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST_F(CliTest, OutputFolderIsCreatedAndNamesMustNotCollide) {
  mkdir(Path("a").c_str(), 0755);
  mkdir(Path("b").c_str(), 0755);
  Write("a/x.job", kJob);
  Write("b/x.job", kJob);
  Write("y.job", kJob);

  const Proc made = Shell("$K -j 2 -O new/deep a/x.job y.job");
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "a/x.job: ok\ny.job: ok\n");
  EXPECT_TRUE(Exists(Path("new/deep/x.job.out")));
  EXPECT_TRUE(Exists(Path("new/deep/y.job.log")));

  struct Row {
    const char* args;
    const char* message;
  } rows[] = {
      {"-O out a/x.job b/x.job", "jobs \"a/x.job\" and \"b/x.job\" would both write \"out/x.job.out\""},
      {"y.job ./y.job", "jobs \"y.job\" and \"./y.job\" would both write \"./y.job.out\""},
      {"- -", "standard input (-) can be named only once"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    const Proc r = Shell(std::string("$K -j 2 ") + row.args + " < y.job");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string("kelvora: ") + row.message + "\nusage:", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(Exists(Path("out"))) << "nothing runs, nothing is created";
  EXPECT_FALSE(Exists(Path("y.job.out")));

  Write("plain", "");
  const Proc notFolder = Shell("$K -j 1 -O plain/sub y.job");
  EXPECT_EQ(notFolder.status, 1);
  EXPECT_EQ(notFolder.err, "kelvora: error: cannot create the folder \"plain/sub\": Not a directory\n");
}

TEST_F(CliTest, WorkersThatCannotStartAreRetried) {
  // The fewest descriptors one worker can run with: then the parent cannot open the pipe of a
  // second one while the first runs.
  for (int i = 1; i <= 4; ++i) Write("j" + std::to_string(i) + ".job", kJob);
  const Proc fewest = Shell("for L in $(seq 4 64); do if (ulimit -n $L; $K -j 1 j1.job >/dev/null 2>&1);"
                            " then echo $L; break; fi; done");
  ASSERT_NE(fewest.out, "") << fewest.err;
  const std::string limit = fewest.out.substr(0, fewest.out.find('\n'));
  const Proc r = Shell("ulimit -n " + limit + "; $K -j 4 j1.job j2.job j3.job j4.job");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "j1.job: ok\nj2.job: ok\nj3.job: ok\nj4.job: ok\n");
}

TEST_F(CliTest, KilledWorkerIsNamedAndLeavesNoResults) {
  Write("long.job", kLongJob);
  Write("long.job.out", "stale results of an earlier run");
  const pid_t parent = Start(dir_, {"-j", "1", "long.job"});
  const std::vector<pid_t> workers = AwaitChildren(parent, 1);
  ASSERT_EQ(workers.size(), 1u);
  kill(workers[0], SIGKILL);
  int status = 0;
  waitpid(parent, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(Slurp(Path("stdout")), "long.job: error: worker killed by signal 9 (Killed)\n");
  EXPECT_FALSE(Exists(Path("long.job.out")));
}

TEST_F(CliTest, StoppingTheParentStopsItsWorkers) {
  Write("long1.job", kLongJob);
  Write("long2.job", kLongJob);
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const pid_t parent = Start(dir_, {"-j", "2", "long1.job", "long2.job"});
    const std::vector<pid_t> workers = AwaitChildren(parent, 2);
    ASSERT_EQ(workers.size(), 2u);
    kill(parent, signal);
    int status = 0;
    waitpid(parent, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    for (pid_t worker : workers) EXPECT_FALSE(Alive(worker)) << worker;
    const Proc listing = Shell("ls -a");
    EXPECT_EQ(listing.out.find(".out"), std::string::npos) << listing.out;
  }
}

TEST_F(CliTest, JobWhoseLogCannotBeWrittenFails) {
  Write("a.job", kJob.substr(std::strlen("#verbose false\n")));  // a log with the report
  ASSERT_EQ(symlink("/dev/full", Path("a.job.log").c_str()), 0);
  const Proc r = Shell("$K -j 1 a.job");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a.job: error: cannot write \"a.job.log\": No space left on device\n");
  EXPECT_FALSE(Exists(Path("a.job.out")));
}

}  // namespace
}  // namespace kelvora
