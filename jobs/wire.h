// Records as bytes, to be passed between processes: a share of a study or of a coverage
// check goes from the worker that ran it to the merge as one such string (in memory, through
// an executor, or in a file). Numbers keep every bit, texts their length. The reader checks
// every count against the bytes that are left, so damaged or foreign bytes make it fail and
// never make it read past the end or allocate without bound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/run_job.h"

namespace kelvora::jobs {

class WireWriter {
 public:
  void U8(uint8_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F64(double v);
  void Bool(bool v) { U8(v ? 1 : 0); }
  void Text(std::string_view text);
  void Texts(const std::vector<std::string>& texts);
  void Numbers(const std::vector<double>& values);
  void Outcome(const JobOutcome& outcome);  // everything but nothing of the job's input

  const std::string& bytes() const { return bytes_; }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Each read returns the value, or a zero value once anything has failed; ok() says whether
// every read so far found what it read.
class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : bytes_(bytes) {}

  uint8_t U8();
  uint32_t U32();
  uint64_t U64();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64();
  bool Bool();
  std::string Text();
  std::vector<std::string> Texts();
  std::vector<double> Numbers();
  JobOutcome Outcome();
  // A count of items that take at least `bytesEach` bytes each: fails when they cannot fit.
  uint64_t Count(size_t bytesEach);
  // Takes `n` bytes exactly as they are; fails when fewer are left.
  bool Expect(std::string_view n);

  bool ok() const { return ok_; }
  size_t Remaining() const { return ok_ ? bytes_.size() - at_ : 0; }
  bool AtEnd() const { return ok_ && at_ == bytes_.size(); }
  void Fail() { ok_ = false; }

 private:
  bool Take(size_t n, const char** at);

  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// 64-bit FNV-1a of the bytes: what two shares compare to know they belong to the same work.
uint64_t Fingerprint(std::string_view bytes);

}  // namespace kelvora::jobs
