// The files of parts of a study or coverage check run one by one (`--part K/N`, a task of a
// job array each): DIR/part-K-of-N.kelvora, and finding them again for `kelvora merge`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora::cli {

std::string PartFileName(uint32_t part, uint32_t parts);

// Writes the share as DIR/part-K-of-N.kelvora (ReplaceFiles: the old file or the new one,
// never a part of either; DIR is created when missing). The parts of one run may share DIR.
bool WritePartFile(const std::string& dir, uint32_t part, uint32_t parts,
                   const std::string& share, std::string* error);

struct PartFile {
  std::string path;
  std::string bytes;
};

// The part files of `places`: a folder gives every part-K-of-N.kelvora in it, in the order
// of their names; a file is taken as it is. False with `error` set when a place cannot be
// read or a folder holds no part.
bool ReadPartFiles(const std::vector<std::string>& places, std::vector<PartFile>* files,
                   std::string* error);

}  // namespace kelvora::cli
