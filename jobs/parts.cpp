/*
 * Splits a count of items into consecutive parts, writes and reads the header that identifies a
 * share, and checks that a set of headers makes up one whole work. Reading takes the fields in the
 * order writing puts them, so the two must change together. kMostParts bounds N in the text form
 * and in headers alike, and so the table CheckParts sizes from a header's count.
 */
#include "jobs/parts.h"

#include <algorithm>


namespace kelvora::jobs {

namespace {

constexpr char kMagic[] = "kelvora share\n";
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMostParts = 100000;

// Six digits are enough for 100000 and cannot overflow 32 bits. Signs, spaces and empty text are
// refused; leading zeros pass.
bool ParseWhole(const std::string& text, uint32_t* out) {
  if (text.empty() || text.size() > 6) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  *out = v;
  return true;
}

}  // namespace

PartRange RangeOfPart(size_t total, uint32_t part, uint32_t parts) {
  // One formula gives both ends of a part, so part k ends where k + 1 begins: 10 items in 3 parts
  // have edges 0, 3, 6, 10. `part` must be at least 1 and `parts` nonzero.
  auto edge = [&](uint64_t k) { return static_cast<size_t>(k * total / parts); };
  const size_t first = edge(part - 1);
  return {first, edge(part) - first};
}

size_t DefaultChunkSize(size_t items) {
  // Rounds items / 64 up: 200 items give chunks of 4, so 50 chunks. Beyond 1024 items the size
  // stays at 16 and the number of chunks grows instead.
  return std::clamp<size_t>((items + 63) / 64, 1, 16);
}

uint32_t ChunksOf(size_t items, size_t chunkSize) {
  const size_t size = chunkSize > 0 ? chunkSize : DefaultChunkSize(items);
  return static_cast<uint32_t>(std::clamp<size_t>((items + size - 1) / size, 1, kMostParts));
}

bool ParsePart(const std::string& text, uint32_t* part, uint32_t* parts) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  uint32_t k = 0, n = 0;
  // A second slash ends up in the text of N and fails there as a non-digit. The outputs are
  // written only on success.
  if (!ParseWhole(text.substr(0, slash), &k) || !ParseWhole(text.substr(slash + 1), &n) ||
      k < 1 || n > kMostParts || k > n)
    return false;
  *part = k;
  *parts = n;
  return true;
}

void WriteShareHeader(WireWriter* w, const ShareHeader& header) {
  for (const char* c = kMagic; *c != '\0'; ++c) w->U8(static_cast<uint8_t>(*c));
  w->U32(kVersion);
  w->U8(static_cast<uint8_t>(header.kind));
  w->U64(header.fingerprint);
  w->U32(header.part);
  w->U32(header.parts);
}

bool ReadShareHeader(WireReader* r, ShareHeader* header) {
  if (!r->Expect(kMagic) || r->U32() != kVersion) {
    r->Fail();
    return false;
  }
  const uint8_t kind = r->U8();
  if (kind < 1 || kind > 3) r->Fail();
  // The header is filled in even when a check fails, so its fields count only when the function
  // returns true.
  header->kind = static_cast<ShareKind>(kind);
  header->fingerprint = r->U64();
  header->part = r->U32();
  header->parts = r->U32();
  if (header->parts < 1 || header->parts > kMostParts || header->part < 1 ||
      header->part > header->parts)
    r->Fail();
  return r->ok();
}

bool CheckParts(const std::vector<PartSeen>& parts, const std::string& otherWork,
                std::string* error) {
  if (parts.empty()) {
    *error = "no part to merge";
    return false;
  }
  const PartSeen& first = parts.front();
  const uint32_t n = first.header.parts;
  std::vector<const PartSeen*> seen(n, nullptr);
  for (const PartSeen& p : parts) {
    // This test comes before the slot lookup: `seen` has n slots, and a part number of another
    // split could lie past its end.
    if (p.header.parts != n) {
      *error = p.source + " is part " + std::to_string(p.header.part) + " of " +
               std::to_string(p.header.parts) + " but " + first.source + " is one of " +
               std::to_string(n) + " parts";
      return false;
    }
    if (p.header.fingerprint != first.header.fingerprint) {
      *error = p.source + " belongs to other work than " + first.source + " (" + otherWork + ")";
      return false;
    }
    // A reference to the slot itself, so that the assignment below records this part for later
    // duplicates.
    const PartSeen*& slot = seen[p.header.part - 1];
    if (slot != nullptr) {
      *error = "part " + std::to_string(p.header.part) + " of " + std::to_string(n) +
               " is given twice: " + slot->source + " and " + p.source;
      return false;
    }
    slot = &p;
  }
  std::string missing;
  size_t count = 0;
  for (uint32_t k = 0; k < n; ++k)
    if (seen[k] == nullptr) {
      missing += (count++ > 0 ? ", " : "") + std::to_string(k + 1);
    }
  if (count == 0) return true;
  *error = (count == 1 ? "part " : "parts ") + missing + " of " + std::to_string(n) +
           (count == 1 ? " is missing" : " are missing");
  return false;
}

}  // namespace kelvora::jobs
