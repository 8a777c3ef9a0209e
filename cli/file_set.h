// Several files of one folder replaced together (a study's tables, a coverage check's two
// tables): the folder holds the old set or the new one, never a mixture of the two.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kelvora::cli {

struct NewFile {
  std::string name;                          // in the folder
  std::function<void(std::ostream&)> write;  // writes the file's whole text
};

// Writes every file under a temporary name in `dir` (created, with its parents, when
// missing), removed again if a signal ends the program meanwhile. Then, with those signals
// held back, moves the old files aside (those of `files` and those named in `retire`, which
// the new set does not have), renames the new ones into place and removes the old ones. When
// a step fails, everything is undone: the temporaries are removed and the old files put back
// where they were. A folder (or device) where a file goes is refused before anything is
// written. Other files in `dir` are left alone. False with `error` set ("cannot create the
// directory \"DIR\": REASON" or "cannot write \"DIR/NAME\": REASON").
bool ReplaceFiles(const std::string& dir, const std::vector<NewFile>& files,
                  const std::vector<std::string>& retire, std::string* error);

}  // namespace kelvora::cli
