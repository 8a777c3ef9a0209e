/*
 * Characters gather in a 64 KiB buffer and go to the descriptor through WriteAll when it fills or
 * is flushed; the errno of the first failure is kept until Finish turns it into a message.
 */
#include "cli/descriptor_stream.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/file_write.h"

namespace kelvora::cli {

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd), buffer_(1 << 16) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorBuffer::Drain() {
  const size_t size = static_cast<size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  // After a failure the rest goes nowhere: the first reason is the one reported.
  if (failure_ == 0 && size > 0 && !WriteAll(fd_, buffer_.data(), size)) failure_ = errno;
  return failure_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  // A call with end-of-file only asks for room; not_eof answers success without storing a
  // character.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int DescriptorBuffer::sync() { return Drain() ? 0 : -1; }

DescriptorStream::DescriptorStream(int fd, std::string name)
    : std::ostream(nullptr), buffer_(fd), name_(std::move(name)) {
  // The base is built before `buffer_`, so it starts with no buffer; setting it here also clears
  // the error state which that left.
  rdbuf(&buffer_);
}

bool DescriptorStream::Finish(std::string* error) {
  flush();
  if (buffer_.failure() == 0) return true;
  *error = "cannot write " + name_ + ": " + std::strerror(buffer_.failure());
  return false;
}

}  // namespace kelvora::cli
