#include "cli/emit.h"

#include <algorithm>
#include <functional>
#include <thread>

#include "runtime/parts.h"
#include "runtime/value_format.h"
#include "study/json.h"

namespace kelvora::cli {

namespace {

// Lines per thread below which another thread would cost more than it saves.
constexpr size_t kLinesPerThread = 2048;
constexpr unsigned kMostThreads = 8;

// The text of lines 0 .. count-1 (line(i, out) appends line i), in order. Long texts are
// formatted in parts on several threads and joined, which gives the same characters.
std::string JoinLines(size_t count, const std::function<void(size_t, std::string&)>& line) {
  const unsigned threads = static_cast<unsigned>(std::min<size_t>(
      {std::max(1u, std::thread::hardware_concurrency()), kMostThreads,
       std::max<size_t>(1, count / kLinesPerThread)}));
  std::vector<std::string> parts(threads);
  auto formatPart = [&](unsigned part) {
    const size_t begin = count * part / threads, end = count * (part + 1) / threads;
    // Each thread appends to a text of its own: strings side by side in `parts` would share
    // cache lines, and every append would move them between the processors.
    std::string text;
    for (size_t i = begin; i < end; ++i) line(i, text);
    parts[part] = std::move(text);
  };
  RunParts(threads, formatPart);
  size_t length = 0;
  for (const std::string& part : parts) length += part.size();
  std::string text;
  text.reserve(length);
  for (const std::string& part : parts) text += part;
  return text;
}

// Where each result's lines begin when all results are one list of lines, each result
// `extra` lines longer than its rows (its name).
struct LineIndex {
  std::vector<size_t> starts;  // one per result, and the total at the end

  LineIndex(const std::vector<NamedArray>& results, size_t extra) {
    starts.push_back(0);
    for (const NamedArray& r : results) starts.push_back(starts.back() + extra + r.rows);
  }
  size_t count() const { return starts.back(); }
  // The result of `line` and the line's place within it.
  std::pair<size_t, size_t> Find(size_t line) const {
    const size_t k = static_cast<size_t>(
        std::upper_bound(starts.begin(), starts.end(), line) - starts.begin() - 1);
    return {k, line - starts[k]};
  }
};

}  // namespace

std::string ResultsText(const std::vector<NamedArray>& results, const std::string& format) {
  // A result whose matrix has a format of its own (the seed) keeps it.
  std::vector<ValueFormat> formats;
  for (const NamedArray& r : results)
    formats.emplace_back(r.format.empty() ? format.c_str() : r.format.c_str());
  const LineIndex index(results, 1);
  return JoinLines(index.count(), [&](size_t line, std::string& out) {
    const auto [k, place] = index.Find(line);
    const NamedArray& r = results[k];
    if (place == 0) {
      out += '#';
      out += r.name;
      out += '\n';
      return;
    }
    const size_t i = place - 1;
    for (size_t j = 0; j < r.cols; ++j) {
      if (j > 0) out += '\t';
      formats[k].Append(r.data[i + j * r.rows], out);
    }
    out += '\n';
  });
}

std::string ResultsJson(const std::vector<NamedArray>& results) {
  const LineIndex index(results, 1);
  std::string text = "{";
  text += JoinLines(index.count(), [&](size_t line, std::string& out) {
    const auto [k, place] = index.Find(line);
    const NamedArray& r = results[k];
    if (place == 0) {
      out += k > 0 ? ",\n " : "\n ";
      study::AppendJsonString(r.name, out);
      out += ": [";
    } else {
      const size_t i = place - 1;
      out += i > 0 ? ", [" : "[";
      for (size_t j = 0; j < r.cols; ++j) {
        if (j > 0) out += ", ";
        study::AppendJsonNumber(r.data[i + j * r.rows], out);
      }
      out += "]";
    }
    if (place == r.rows) out += "]";
  });
  return text + "\n}\n";
}

}  // namespace kelvora::cli
