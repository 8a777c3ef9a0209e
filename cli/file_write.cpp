/*
 * WriteWholeFile resolves the links in a path, looks at what stands there and picks a way of
 * writing: through a temporary copy for regular or missing files, straight to the descriptor for
 * devices and FIFOs. Bytes reach the descriptor through WriteAll, which resumes after partial
 * writes. The helpers leave the reason in errno, so it is saved around cleanup calls that could
 * change it. Messages quote the path the caller gave, not the target of a link.
 */
#include "cli/file_write.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/signal_cleanup.h"

namespace kelvora::cli {

namespace {

bool Fail(const std::string& path, const std::string& reason, std::string* error) {
  *error = "cannot write \"" + path + "\": " + reason;
  return false;
}

bool FailErrno(const std::string& path, std::string* error) {
  return Fail(path, std::strerror(errno), error);
}

}  // namespace

bool WriteAll(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    // Interrupted before anything was written: `done` still stands, so the same range is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, and the caller would otherwise report a stale
      // reason.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

bool WriteString(int fd, const std::string& bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

// Writes and closes `fd`; both are checked, and errno says why on failure.
bool WriteAndClose(int fd, const std::string& bytes) {
  const bool written = WriteString(fd, bytes);
  const int savedErrno = errno;
  const bool closed = close(fd) == 0;
  if (!written) errno = savedErrno;
  return written && closed;
}

// "out.txt" gives ".", "/out.txt" gives "/", and "/tmp/out.txt" gives "/tmp".
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links, also a dangling one, to the path that is not a link. False when
// the links loop.
bool FollowLinks(std::string path, std::string* target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = path;
      return true;
    }
    char link[PATH_MAX];
    // readlink adds no terminator, so one byte is kept back for it.
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return false;
    link[n] = '\0';
    // A relative target counts from the link's own folder: /data/out pointing to run/a becomes
    // /data/run/a.
    path = link[0] == '/' ? std::string(link) : Folder(path) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

bool WriteDirectly(const std::string& path, const std::string& bytes, std::string* error) {
  // Without O_CREAT, a device that vanished meanwhile is an error and not a new regular file.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || !WriteAndClose(fd, bytes)) return FailErrno(path, error);
  return true;
}

// A regular file (or none yet): a complete temporary copy first, then into place.
bool WriteRegular(const std::string& shown, const std::string& target, const struct stat* existing,
                  const std::string& bytes, std::string* error) {
  const std::string temporary = TemporaryName(target, getpid());
  RemoveOnSignal guard;
  // The name is registered before the file is created, leaving no moment when a signal would miss
  // it.
  guard.Add(temporary);
  const mode_t mode = existing != nullptr ? (existing->st_mode & 07777) : 0666;
  // O_EXCL refuses a temporary name that is already taken instead of writing into that file.
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return FailErrno(shown, error);
  if (existing != nullptr) {
    // The creation mode went through the umask; the file's own mode must not.
    (void)!fchmod(fd, mode);
    // A file created by root belongs to root, so replacing another user's file would otherwise
    // take it away from its owner.
    if (geteuid() == 0) (void)!fchown(fd, existing->st_uid, existing->st_gid);
  }
  if (!WriteAndClose(fd, bytes)) {
    const int savedErrno = errno;
    unlink(temporary.c_str());
    errno = savedErrno;
    return FailErrno(shown, error);
  }
  if (existing != nullptr && existing->st_nlink > 1) {
    // Renaming would cut the other links: copy the finished text over the file itself.
    const int in = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const bool ok = in >= 0 && WriteAndClose(in, bytes);
    const int savedErrno = errno;
    unlink(temporary.c_str());
    errno = savedErrno;
    return ok || FailErrno(shown, error);
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    const int savedErrno = errno;
    unlink(temporary.c_str());
    errno = savedErrno;
    return FailErrno(shown, error);
  }
  return true;
}

}  // namespace

std::string TemporaryName(const std::string& target, long pid) {
  return target + ".tmp." + std::to_string(pid);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
  std::string target;
  if (!FollowLinks(path, &target)) return FailErrno(path, error);
  struct stat st;
  if (stat(target.c_str(), &st) != 0) {
    // ENOENT means the name is free or a followed link dangles; other failures, such as a folder
    // that may not be searched, are reported.
    if (errno != ENOENT) return FailErrno(path, error);
    return WriteRegular(path, target, nullptr, bytes, error);
  }
  if (S_ISREG(st.st_mode)) return WriteRegular(path, target, &st, bytes, error);
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode))
    return WriteDirectly(path, bytes, error);
  return Fail(path, "not a regular file, device or FIFO", error);
}

bool WriteStandardOutput(const std::string& bytes, std::string* error) {
  if (WriteString(STDOUT_FILENO, bytes)) return true;
  *error = std::string("cannot write standard output: ") + std::strerror(errno);
  return false;
}

}  // namespace kelvora::cli
