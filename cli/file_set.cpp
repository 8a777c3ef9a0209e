/*
 * New texts are completed under hidden temporary names first, and only then do renames swap them
 * in, so a failure while writing leaves the existing files as they were. The swap runs through a
 * journal that can play its renames backwards. Names carry the process id: for a.csv in process 42
 * they are .a.csv.tmp.42 and .a.csv.old.42. They sit in the folder of the final file because
 * rename cannot cross file systems.
 */
#include "cli/file_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli/signal_cleanup.h"

namespace kelvora::cli {

namespace {

// lstat looks at the link itself, so even a dangling symbolic link counts as existing and is moved
// aside.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Why the file at `path` cannot be replaced by a table, or "" when it can: a directory (or a
// device) of that name is the user's, not an old table.
std::string Unreplaceable(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return "";
  return S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
}

std::string Reason(int error) { return std::strerror(error); }

// The renames done so far, undone in reverse order when a later one fails.
class Journal {
 public:
  bool Rename(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    done_.push_back({from, to});
    return true;
  }
  void Undo() {
    // Newest first: a new file must leave its final name before the old one can return there.
    for (auto step = done_.rbegin(); step != done_.rend(); ++step)
      std::rename(step->to.c_str(), step->from.c_str());
    done_.clear();
  }

 private:
  struct Step {
    std::string from, to;
  };
  std::vector<Step> done_;
};

bool WriteTemporary(const std::string& path, const NewFile& file, int* reason) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) file.write(out);
  // Closing here flushes the last buffered text while a failure can still be seen; the destructor
  // would drop it.
  if (out) out.close();
  if (out) return true;
  *reason = errno != 0 ? errno : EIO;
  return false;
}

}  // namespace

bool ReplaceFiles(const std::string& dir, const std::vector<NewFile>& files,
                  const std::vector<std::string>& retire, std::string* error) {
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  struct stat st;
  if (made || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "cannot create the directory \"" + dir + "\": " +
             (made ? made.message() : Reason(ENOTDIR));
    return false;
  }
  const std::string pid = std::to_string(getpid());
  auto final = [&](const std::string& name) { return dir + "/" + name; };
  auto temporary = [&](const std::string& name) { return dir + "/." + name + ".tmp." + pid; };
  auto old = [&](const std::string& name) { return dir + "/." + name + ".old." + pid; };

  std::vector<std::string> replaced;
  for (const NewFile& f : files) replaced.push_back(f.name);
  replaced.insert(replaced.end(), retire.begin(), retire.end());
  for (const std::string& name : replaced) {
    const std::string why = Unreplaceable(final(name));
    if (!why.empty()) {
      *error = "cannot write \"" + final(name) + "\": " + why;
      return false;
    }
  }

  RemoveOnSignal cleanup;
  auto removeTemporaries = [&] {
    for (const NewFile& f : files) std::remove(temporary(f.name).c_str());
  };
  for (const NewFile& f : files) {
    cleanup.Add(temporary(f.name));
    int reason = 0;
    // Cleared so that an errno left by earlier work is not taken for this failure; if it is still
    // 0, EIO is reported.
    errno = 0;
    if (!WriteTemporary(temporary(f.name), f, &reason)) {
      removeTemporaries();
      *error = "cannot write \"" + final(f.name) + "\": " + Reason(reason);
      return false;
    }
  }

  HoldSignals held;
  Journal journal;
  std::vector<std::string> aside;
  auto fail = [&](const std::string& name, int reason) {
    // Undo comes first because it moves files already in place back to their temporary names,
    // where the next line removes them.
    journal.Undo();
    removeTemporaries();
    *error = "cannot write \"" + final(name) + "\": " + Reason(reason);
    return false;
  };
  for (const std::string& name : replaced) {
    // A name without an old file has nothing to move, and one listed twice is moved only the first
    // time.
    if (!Exists(final(name))) continue;
    if (!journal.Rename(final(name), old(name))) return fail(name, errno);
    aside.push_back(old(name));
  }
  for (const NewFile& f : files)
    if (!journal.Rename(temporary(f.name), final(f.name))) return fail(f.name, errno);
  // The new set is complete by now, so an old file that cannot be removed does not count as a
  // failure.
  for (const std::string& path : aside) std::remove(path.c_str());
  return true;
}

}  // namespace kelvora::cli
