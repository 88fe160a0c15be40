/*
 * Tests how FrameParser cuts a byte stream into messages, each a header with a Content-Length, a
 * blank line and a body. Bytes go in through feed, and next is called until it returns `more`,
 * giving either a body or word of a malformed header. After a malformed header the parser has to
 * find the next frame by itself, so the tests put readable frames behind broken ones. They also
 * cover the limits on memory: the buffer after a large message, bodies too long to take and
 * headers without an end.
 */
#include "server/message_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rfpp {
namespace {

// Feeds `input` in pieces of `piece` bytes, taking out what is complete
// after each: the bodies, and "!" for each malformed header.
std::vector<std::string> frames_of(const std::string& input, std::size_t piece) {
  FrameParser parser;
  std::vector<std::string> found;
  std::string_view body;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    parser.feed(std::string_view(input).substr(at, piece));
    // One piece can complete several frames, so next is asked until it needs more bytes.
    for (FrameParser::Next next = parser.next(body); next != FrameParser::Next::more; next = parser.next(body)) {
      // The body is a view that owns no bytes, so it is copied before the parser is called again.
      found.push_back(next == FrameParser::Next::message ? std::string(body) : "!");
    }
  }
  return found;
}

TEST(MessageFraming, ReadsFramesHoweverTheBytesArrive) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> bodies;
  };
  const std::string two = frame_message("{\"a\":1}") + frame_message("{}");
  // In the case of the split name, the length -1 gives "!", the search passes `{}`, the blank line
  // and the `x`, and finds CONTENT-LENGTH in the middle of a line and in capitals; its body is
  // `7`. The last case has the name inside a body but no blank line after it, so no second frame
  // comes out.
  const Case cases[] = {
      {"one frame", "Content-Length: 2\r\n\r\n{}", {"{}"}},
      {"two frames", two, {"{\"a\":1}", "{}"}},
      {"other headers, any case, blanks", "content-length:3 \r\nContent-Type: x\r\n\r\n[1]", {"[1]"}},
      {"a body of UTF-8 counted in bytes", "Content-Length: 4\r\n\r\n\"\xC3\xA9\"", {"\"\xC3\xA9\""}},
      {"an empty body", "Content-Length: 0\r\n\r\n" + frame_message("1"), {"", "1"}},
      {"no length, then a frame", "Content-Type: x\r\n\r\n" + frame_message("{}"), {"!", "{}"}},
      {"a length that is no number", "Content-Length: 1x\r\n\r\n" + frame_message("{}"), {"!", "{}"}},
      {"a line that is no header", "garbage\r\n\r\n" + frame_message("{}"), {"!", "{}"}},
      {"a body not complete yet", "Content-Length: 10\r\n\r\n{}", {}},
      // After an unreadable header, its body is skipped up to the next
      // frame's Content-Length, which is kept whole.
      {"the body of an unreadable header", "Content-Length: abc\r\n\r\n{\"id\":1}" + two, {"!", "{\"a\":1}", "{}"}},
      {"a name split between reads", "Content-Length: -1\r\n\r\n{}\r\n\r\nxCONTENT-LENGTH: 1\r\n\r\n7", {"!", "7"}},
      {"garbage on the line of a good header", "xxxx" + two, {"!", "{\"a\":1}", "{}"}},
      {"nothing to find yet", "Content-Length: ?\r\n\r\n{\"Content-Length: 2\"}", {"!"}},
  };
  for (const Case& c : cases) {
    // With pieces of one byte a read ends at every possible place, also inside a name or between
    // '\r' and '\n'. The result must not depend on it.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, c.input.size()}) {
      EXPECT_EQ(frames_of(c.input, piece), c.bodies) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(MessageFraming, TheRoomOfALargeMessageIsGivenBackOnceItIsRead) {
  const std::string large(3 << 20, 'x');
  // Read to its end, and followed by a small frame that arrived with it.
  for (const std::string& after : {std::string(), frame_message("{}")}) {
    FrameParser frames;
    const std::string bytes = frame_message("{\"a\":1}") + frame_message(large) + after;
    // Everything is fed before the first next, so the buffer has to grow to more than 3 MiB.
    for (std::size_t at = 0; at < bytes.size(); at += 65536) frames.feed(std::string_view(bytes).substr(at, 65536));
    std::string_view body;
    std::vector<std::size_t> sizes;
    for (auto next = frames.next(body); next != FrameParser::Next::more; next = frames.next(body)) {
      sizes.push_back(body.size());
    }
    // The last body is the large one, or the 2 bytes of `{}` if a small frame follows.
    EXPECT_EQ(sizes.back(), after.empty() ? large.size() : 2u);
    EXPECT_LT(frames.room(), FrameParser::large_buffer) << after;
  }
}

TEST(MessageFraming, SkipsABodyTooLongToTake) {
  const std::string header = "Content-Length: " + std::to_string(FrameParser::max_body + 1) + "\r\n\r\n";
  FrameParser parser;
  std::string_view body;
  parser.feed(header + "xxxx");
  // The length alone is enough to refuse the frame: only 4 bytes of the body have arrived, and the
  // parser does not wait for the rest.
  EXPECT_EQ(parser.next(body), FrameParser::Next::malformed);
  EXPECT_EQ(parser.next(body), FrameParser::Next::more);
}

TEST(MessageFraming, AHeaderWithoutEndIsDroppedOnceItIsTooLong) {
  FrameParser parser;
  std::string_view body;
  parser.feed(std::string(70000, 'x'));
  // No line end has come yet. Without a limit the parser would keep collecting such input for
  // ever.
  EXPECT_EQ(parser.next(body), FrameParser::Next::malformed);
  // The rest of it goes with it, up to the next frame's Content-Length.
  parser.feed("\r\n\r\n" + frame_message("{}"));
  ASSERT_EQ(parser.next(body), FrameParser::Next::message);
  EXPECT_EQ(body, "{}");
}

}  // namespace
}  // namespace rfpp
