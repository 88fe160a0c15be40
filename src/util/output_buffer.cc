/*
 * The path taken when a text does not fit the staging room: what is staged goes out first, which
 * keeps the order, and the text is then staged itself or, from 256 KiB up, sent at once.
 */
#include "util/output_buffer.h"

#include <cerrno>
#include <string_view>

#include "util/descriptor_writing.h"

namespace rfpp {

namespace {

constexpr std::size_t staging_size = std::size_t{1} << 18;

void send(OutputBuffer& out, const char* data, std::size_t size) {
  out.sent += size;
  // The first error sticks, while `sent` goes on counting, so written() includes text dropped
  // after a failure.
  if (out.error != 0) return;
  if (out.discard) {
    if (out.sent > out.memory_limit) out.error = EFBIG;
    return;
  }
  if (out.descriptor < 0) {
    out.memory.append(data, size);
    if (out.memory.size() > out.memory_limit) out.error = EFBIG;
    return;
  }
  if (!write_all(out.descriptor, std::string_view(data, size))) out.error = errno;
}

}  // namespace

void send_through(OutputBuffer& out, const char* data, std::size_t size) {
  send(out, out.staged.get(), out.staged_size);
  out.staged_size = 0;
  if (size == 0) return;
  if (size >= staging_size) {
    send(out, data, size);
    return;
  }
  if (out.staged == nullptr) {
    out.staged = std::make_unique_for_overwrite<char[]>(staging_size);
    out.staged_capacity = staging_size;
  }
  std::memcpy(out.staged.get(), data, size);
  out.staged_size = size;
}

}  // namespace rfpp
