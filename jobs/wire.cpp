/*
 * Writes values into one flat byte string and reads them back in the same order. The string holds
 * no tags or field names, so each reader call must mirror the writer call that made the bytes, and
 * a change to one Outcome method needs the same change in the other. Texts and lists carry an
 * 8-byte count in front. Every read ends up in Take, which advances the shared position and
 * refuses all reads after the first failure, so a caller can read a whole record and test ok()
 * once.
 */
#include "jobs/wire.h"

#include <cstring>

namespace kelvora::jobs {

namespace {

// Little-endian whatever the machine, so that a file written on one is read on any other.
void PutLittle(std::string* out, uint64_t v, int bytes) {
  // The lowest byte goes first: U32(258) appends 02 01 00 00.
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint64_t GetLittle(const char* at, int bytes) {
  uint64_t v = 0;
  // Without the step through unsigned char, a byte of 0x80 or more would be sign-extended over the
  // higher bytes where char is signed.
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  return v;
}

}  // namespace

void WireWriter::U8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
void WireWriter::U32(uint32_t v) { PutLittle(&bytes_, v, 4); }
void WireWriter::U64(uint64_t v) { PutLittle(&bytes_, v, 8); }

void WireWriter::F64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  U64(bits);
}

void WireWriter::Text(std::string_view text) {
  U64(text.size());
  bytes_.append(text);
}

void WireWriter::Texts(const std::vector<std::string>& texts) {
  U64(texts.size());
  for (const std::string& t : texts) Text(t);
}

void WireWriter::Numbers(const std::vector<double>& values) {
  U64(values.size());
  for (double v : values) F64(v);
}

void WireWriter::Outcome(const JobOutcome& outcome) {
  Bool(outcome.ok);
  Text(outcome.error);
  U64(outcome.results.size());
  for (const NamedArray& a : outcome.results) {
    Text(a.name);
    U64(a.rows);
    U64(a.cols);
    Numbers(a.data);
    Text(a.format);
  }
  Text(outcome.format);
  Text(outcome.console);
  Texts(outcome.warnings);
}

bool WireReader::Take(size_t n, const char** at) {
  // at_ never exceeds the size, so this subtraction cannot wrap, whereas at_ + n could for a huge
  // n.
  if (!ok_ || bytes_.size() - at_ < n) {
    ok_ = false;
    return false;
  }
  *at = bytes_.data() + at_;
  at_ += n;
  return true;
}

uint8_t WireReader::U8() {
  const char* at;
  return Take(1, &at) ? static_cast<uint8_t>(*at) : 0;
}

uint32_t WireReader::U32() {
  const char* at;
  return Take(4, &at) ? static_cast<uint32_t>(GetLittle(at, 4)) : 0;
}

uint64_t WireReader::U64() {
  const char* at;
  return Take(8, &at) ? GetLittle(at, 8) : 0;
}

double WireReader::F64() {
  const uint64_t bits = U64();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

bool WireReader::Bool() {
  const uint8_t v = U8();
  if (v > 1) ok_ = false;
  return v == 1;
}

uint64_t WireReader::Count(size_t bytesEach) {
  const uint64_t n = U64();
  // Dividing avoids the overflow that n * bytesEach could suffer. With 100 bytes left and 40 per
  // item, a count of 2 passes and 3 fails. Callers size vectors by the result, so a failed count
  // becomes 0.
  if (ok_ && n > (bytes_.size() - at_) / bytesEach) ok_ = false;
  return ok_ ? n : 0;
}

std::string WireReader::Text() {
  const uint64_t n = Count(1);
  const char* at;
  return Take(n, &at) ? std::string(at, n) : std::string();
}

std::vector<std::string> WireReader::Texts() {
  std::vector<std::string> texts(Count(8));
  for (std::string& t : texts) t = Text();
  return texts;
}

std::vector<double> WireReader::Numbers() {
  std::vector<double> values(Count(8));
  for (double& v : values) v = F64();
  return values;
}

JobOutcome WireReader::Outcome() {
  JobOutcome outcome;
  outcome.ok = Bool();
  outcome.error = Text();
  // A result takes at least its name's, shape's, data's and format's lengths.
  outcome.results.resize(Count(40));
  for (NamedArray& a : outcome.results) {
    a.name = Text();
    a.rows = U64();
    a.cols = U64();
    a.data = Numbers();
    a.format = Text();
    // The data hold exactly rows x cols values (checked without overflowing).
    if (a.cols != 0 && a.rows > a.data.size() / a.cols) Fail();
    // The product can wrap only when the check above has already failed the read. With cols 0 it
    // is 0, so the data must be empty.
    if (a.rows * a.cols != a.data.size()) Fail();
  }
  outcome.format = Text();
  outcome.console = Text();
  outcome.warnings = Texts();
  // A failure midway leaves some fields filled, so the partial record is replaced by a default
  // one.
  if (!ok_) outcome = JobOutcome();
  return outcome;
}

bool WireReader::Expect(std::string_view n) {
  const char* at;
  if (!Take(n.size(), &at) || std::memcmp(at, n.data(), n.size()) != 0) ok_ = false;
  return ok_;
}

uint64_t Fingerprint(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace kelvora::jobs
