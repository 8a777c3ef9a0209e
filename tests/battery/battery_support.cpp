/*
 * Gives the battery's runners their shared tools: a table row becomes an engine call, the commands
 * that call sends to the host are recorded, and two known workspace variables show whether it did
 * damage. For one row a caller puts the sentinels, empties the command record, makes the call,
 * then reads the record and the damage text. The record is a single list that lives between calls,
 * so leftovers of an earlier row stay in it until taken.
 */
#include "battery_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/entry.h"
#include "prefs/batch.h"
#include "runtime/registry.h"

namespace {

std::vector<std::string>& Evaluated() {
  static std::vector<std::string> commands;
  return commands;
}

}  // namespace

namespace kelvora::battery {

std::vector<std::string> TakeEvaluatedCommands() {
  // Every command the engine hands to this thread's host is recorded from now on.
  embedded::setCommandSink([](std::string_view command) { Evaluated().emplace_back(command); });
  std::vector<std::string> taken;
  // The swap leaves the shared list empty, so the next call returns only what was evaluated after
  // this one.
  taken.swap(Evaluated());
  return taken;
}

// Commands match by exact text, so one blank more or less makes a command count as a write. The
// last form does assign MEX__TEMP, but clears it again in the same command.
bool WritesNothing(const std::string& c) {
  return c == "disp('')" || c == "lasterr('')" || c == "builtin('clear', 'MEX__TEMP')" ||
         c == "MEX__TEMP = builtin('struct', 'a', 1); builtin('clear', 'MEX__TEMP')";
}

namespace {

const std::vector<double> kFit = {9, 8, 7, 6};
const std::vector<double> kX = {42};

}  // namespace

void PutSentinels() {
  mxArray* fit = embedded::makeMatrix(1, 4, kFit);
  mxArray* x = embedded::makeMatrix(1, 1, kX);
  embedded::putVariable("fit", fit);
  embedded::putVariable("x", x);
  mxDestroyArray(fit);
  mxDestroyArray(x);
}

std::string SentinelDamage() {
  std::string damage;
  const std::vector<std::string> names = embedded::variableNames();
  // Order counts too: an extra name, a missing one, or x listed before fit is reported as damage.
  if (names != std::vector<std::string>{"fit", "x"}) {
    damage += "workspace holds:";
    for (const std::string& n : names) damage += " " + n;
    damage += "; ";
  }
  const mxArray* fit = embedded::variable("fit");
  if (fit == nullptr || embedded::values(fit) != kFit) damage += "fit changed; ";
  const mxArray* x = embedded::variable("x");
  if (x == nullptr || embedded::values(x) != kX) damage += "x changed; ";
  return damage;
}

BadInput AimedAtSentinels(const BadInput& row) {
  BadInput aimed = row;
  if (!row.error.empty() && row.source != Source::JobFile) {
    aimed.name += ", aimed at x and fit";
    // The leading newline ends the row's last line, so the added keys start on lines of their own.
    aimed.text += "\n#write_pa_est x\n#write_th fit";
  }
  return aimed;
}

mxArray* RowMatrix(const BadInput& row) {
  const std::vector<double>& r = row.source == Source::Matrix ? row.rows : SelfTestRows();
  const size_t n = r.size() / 3;
  // Row order becomes the host's column order. With six values n is 2: r[2], the third column of
  // the first row, goes to columns[4], and r[3], the second x, to columns[1].
  std::vector<double> columns(r.size());
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < 3; ++j) columns[i + j * n] = r[3 * i + j];
  return embedded::makeMatrix(n, 3, columns);
}

embedded::CallResult CallRow(const BadInput& row) {
  std::vector<mxArray*> inputs;
  if (row.source == Source::JobFile) {
    const std::string path = TempDir() + "/job";
    WriteFile(path, row.text);
    std::string prefs;
    // Running the loader through the host turns a refusal into a failed result. The text is copied
    // out because the batch is disposed of before the engine call.
    embedded::CallResult loaded = embedded::run([&] {
      TabulaRasa();
      Batch* batch = LoadPrefs(path.c_str(), nullptr, 0, false);
      if (batch != nullptr) prefs.assign(batch->text, batch->length);
      DisposeBatch(batch);
    });
    std::remove(path.c_str());
    // Cutting the four characters of "/job" leaves the directory, which must be empty for rmdir,
    // so the file goes first.
    rmdir(path.substr(0, path.size() - 4).c_str());
    if (loaded.failed) return loaded;
    inputs.push_back(embedded::makeString(prefs.empty() ? " " : prefs));
  } else {
    if (row.source != Source::TextOnly) inputs.push_back(RowMatrix(row));
    inputs.push_back(embedded::makeString(row.text));
  }
  std::vector<const mxArray*> in(inputs.begin(), inputs.end());
  embedded::CallResult r = embedded::call(mexFunction, in, 5);
  for (mxArray* a : inputs) mxDestroyArray(a);
  return r;
}

// A file that cannot be opened reads as empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string TempDir() {
  char name[] = "/tmp/kelvora-battery-XXXXXX";
  if (mkdtemp(name) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return name;
}

std::string BuildDir() {
  char self[4096];
  // readlink writes no terminating zero, so the returned length bounds the path.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<size_t>(n));
  // For example, /b/tests/prog is cut to /b/tests and then to /b.
  for (int up = 0; up < 2; ++up) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    path.resize(slash);
  }
  return path;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& dir) {
  ProcessResult result;
  const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child leaves through _exit, which does not flush stdio buffers inherited from the
    // parent. Status 126 means the setup failed, 127 that execv did; execv does not search PATH,
    // so argv[0] must be a path.
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A child killed by signal 11 is reported as 139.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

}  // namespace kelvora::battery
