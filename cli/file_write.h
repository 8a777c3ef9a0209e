// Writing a whole file the way a user expects of `-o FILE`: never a partial file, never
// replacing what FILE is.
#pragma once

#include <cstddef>
#include <string>

namespace kelvora::cli {

// Writes `bytes` to `path`, which may be
//   - missing or a regular file: written under a temporary name in the same folder, then
//     renamed into place (an existing file keeps its mode; one with several hard links is
//     overwritten in place once the temporary copy is complete, so the links stay);
//   - a symbolic link: followed, and its target written as above;
//   - a device or FIFO: written directly.
// Anything else is refused. A signal while writing removes the temporary file before the
// process ends. False with `error` set ("cannot write \"PATH\": REASON") on any failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error);

// Writes `bytes` to standard output, checking every write. False with `error` set.
bool WriteStandardOutput(const std::string& bytes, std::string* error);

// Writes `size` bytes to `fd`, going on after interruptions; false with errno set.
bool WriteAll(int fd, const char* bytes, size_t size);

// The temporary file of WriteWholeFile for `target` in the process `pid`, so that a parent
// can remove the one a killed worker left.
std::string TemporaryName(const std::string& target, long pid);

}  // namespace kelvora::cli
