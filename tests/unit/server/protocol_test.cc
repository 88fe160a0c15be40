/*
 * Tests the helpers beneath the server's messages: reading integers from JSON, answering a request
 * once, dropping repeated items, and writing strings as JSON. The integer and string tests work
 * through tables of edge cases. The string test also compares append_json_string with serialize on
 * random bytes, so the two must agree on invalid UTF-8 as well.
 */
#include "server/protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace rfpp {
namespace {

using protocol::Json;

TEST(Protocol, IntegerMembersAreIntegersInTheirRange) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> value;  // nothing: invalid params
  };
  const Case cases[] = {
      {R"({"n": 0})", 0},
      {R"({"n": -7})", -7},
      {R"({"n": 9223372036854775807})", INT64_MAX},
      {R"({"n": -9223372036854775808})", INT64_MIN},
      {R"({"n": 9223372036854775808})", std::nullopt},  // unsigned past the signed range
      {R"({"n": 18446744073709551615})", std::nullopt},
      {R"({"n": 1e300})", std::nullopt},  // a float, however large, is no integer
      {R"({"n": -1e300})", std::nullopt},
      {R"({"n": 3.0})", std::nullopt},
      {R"({"n": 2.5})", std::nullopt},
      {R"({"n": "3"})", std::nullopt},
      {R"({"n": true})", std::nullopt},
      {R"({"n": null})", std::nullopt},
      {R"({"n": [1]})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([1])", std::nullopt},
  };
  for (const Case& c : cases) {
    const Json object = Json::parse(c.json);
    // Both ways out are checked. A value returned where none is expected fails in the try block,
    // and an exception where a value is expected fails in the catch block, since c.value is then
    // not empty.
    try {
      const std::int64_t value = protocol::integer_member(object, "n");
      EXPECT_EQ(std::optional<std::int64_t>(value), c.value) << c.json;
    } catch (const protocol::RequestError& error) {
      EXPECT_EQ(c.value, std::nullopt) << c.json;
      EXPECT_EQ(error.code, protocol::invalid_params) << c.json;
    }
  }
  // A range of its own.
  EXPECT_THROW(protocol::integer_member(Json{{"n", 5}}, "n", 0, 4), protocol::RequestError);
  // The upper bound belongs to the range: 4 passes and 5 throws.
  EXPECT_EQ(protocol::integer_member(Json{{"n", 4}}, "n", 0, 4), 4);
}

TEST(Protocol, MessagesAndRepliesAnswerOnce) {
  protocol::Outbox outbox;
  protocol::Reply reply(7, outbox);
  protocol::Reply moved = std::move(reply);
  EXPECT_TRUE(reply.answered());  // moved from: it answers nothing
  // The right to answer has moved on, so this call sends nothing. The error after the real answer
  // is dropped too, which leaves one message for id 7.
  reply(1);
  moved(Json::array({1, 2}));
  moved.error(protocol::internal_error, "late");
  const auto sent = outbox.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Json::parse(sent[0]), (Json{{"jsonrpc", "2.0"}, {"id", 7}, {"result", {1, 2}}}));
  // Bytes that are no UTF-8 go out as U+FFFD.
  outbox.send(protocol::notification("m", {{"text", "a\xff"}}));
  // Compared as raw text, since the point is the bytes: 0xFF alone is no UTF-8 and becomes EF BF
  // BD. The take above emptied the outbox, so this message is the first.
  EXPECT_EQ(outbox.take()[0], "{\"jsonrpc\":\"2.0\",\"method\":\"m\",\"params\":{\"text\":\"a\xEF\xBF\xBD\"}}");
  // The first of equal items stays, in its place. The number 1 and the string "1" differ and are
  // both kept.
  EXPECT_EQ(protocol::without_repeats(Json::array({1, "1", 1, Json{{"a", 1}}, Json{{"a", 1}}})),
            Json::array({1, "1", Json{{"a", 1}}}));
}

TEST(Protocol, LargeTextsAreWrittenAsSerializeWritesThem) {
  // Every byte value alone and in company, sequences of every length, and
  // invalid ones: stray continuations, overlong forms, surrogates, cut short.
  std::string every_byte;
  // The counter is an int because a char could never reach 256 and the loop would not end.
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  const std::string texts[] = {
      "",
      "plain",
      "\"quoted\" \\ back\nnew\tline\r\b\f\x01\x1f\x7f",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "\x80 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82",
      std::string("a\0b", 3),
      every_byte,
  };
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  // Sequences that break off, one of them right before a whole emoji: the broken part must not
  // swallow the bytes that follow it.
  for (const char* cut : {"\xE2\x82x", "\xF0\x9F\x98", "\xF0\x9F\xF0\x9F\x98\x80", "\xE0\x80\x80", "\xF0\x80"}) {
    all.emplace_back(cut);
  }
  // Random runs of bytes that are mostly UTF-8's own.
  std::mt19937 random(7);
  const unsigned char pieces[] = {'a',  '"',  '\\', '\n', 0x01, 0x80, 0xBF, 0xC2, 0xDF,
                                  0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xA0, 0x9F, 0x90};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Lengths run from 0 to 11, so the empty string comes up here too.
    for (int length = random() % 12; length > 0; --length)
      text += static_cast<char>(pieces[random() % std::size(pieces)]);
    all.push_back(text);
  }
  for (const std::string& text : all) {
    std::string written = "[";
    protocol::append_json_string(written, text);
    written += "]";
    // Both sides are parsed before comparing, so they may escape a character differently but must
    // mean the same string. Output that is not valid JSON makes the parse throw and fails the
    // test.
    EXPECT_EQ(Json::parse(written), Json::parse(protocol::serialize(Json::array({text})))) << written;
  }
}

}  // namespace
}  // namespace rfpp
