// An output stream onto a file descriptor (standard output) that notices every failed write,
// which std::cout does not tell: a full disk or a closed pipe is an error, not a success.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace kelvora::cli {

class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  // The errno of the first failed write, 0 while none failed.
  int failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool Drain();

  int fd_;
  int failure_ = 0;
  std::vector<char> buffer_;
};

class DescriptorStream : public std::ostream {
 public:
  // `name` names the destination in messages ("standard output").
  DescriptorStream(int fd, std::string name);
  // Flushes what is left. False with `error` set ("cannot write standard output: REASON")
  // when any write failed.
  bool Finish(std::string* error);

 private:
  DescriptorBuffer buffer_;
  std::string name_;
};

}  // namespace kelvora::cli
