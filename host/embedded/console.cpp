// Console text and warnings: collected by the running call and passed on to the sinks the
// host program chose. There are none until it chooses: a library in someone else's process
// (an R or Python session) must not write to that process's terminal. The terminal sinks are
// in terminal.cpp.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/embedded/detail.h"

namespace kelvora::embedded {

namespace {

std::function<void(std::string_view)>& ConsoleSink() {
  thread_local std::function<void(std::string_view)> sink;
  return sink;
}

std::function<void(std::string_view)>& WarningSink() {
  thread_local std::function<void(std::string_view)> sink;
  return sink;
}

}  // namespace

void setConsoleSink(std::function<void(std::string_view)> sink) { ConsoleSink() = std::move(sink); }
void setWarningSink(std::function<void(std::string_view)> sink) { WarningSink() = std::move(sink); }

namespace detail {

void Report(const std::string& message) { mexWarnMsgTxt(("embedded host: " + message).c_str()); }

}  // namespace detail

}  // namespace kelvora::embedded

using kelvora::embedded::detail::CurrentCall;

int mexPrintf(const char* fmt, ...) {
  if (fmt == nullptr) return 0;
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n));
    std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  }
  va_end(again);
  if (n <= 0) return n;
  kelvora::embedded::CallResult* r = CurrentCall();
  if (r != nullptr) r->console += text;
  if (r != nullptr && r->quiet) return n;
  if (auto& sink = kelvora::embedded::ConsoleSink()) sink(text);
  return n;
}

void mexWarnMsgTxt(const char* msg) {
  const std::string text = msg == nullptr ? "" : msg;
  kelvora::embedded::CallResult* r = CurrentCall();
  if (r != nullptr) r->warnings.push_back(text);
  if (r != nullptr && r->quiet) return;
  if (auto& sink = kelvora::embedded::WarningSink()) sink(text);
}
