/*
 * Checks the text of fatal errors, "error : line : message" and a newline, and that the returned
 * status is marked failed. One function keeps the message as given, the other first puts a number
 * into it.
 */
#include "source/messages.h"

#include <gtest/gtest.h>

namespace rfpp {
namespace {

TEST(FatalError, PrintsTheLineAndTheMessageUnchanged) {
  const Status result = fatal_error(11, "unexpected end of function");
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.message, "error : 11 : unexpected end of function\n");
  // Neither '$' nor '%' is special here; only fatal_error_at replaces a dollar.
  EXPECT_EQ(fatal_error(3, "costs 5$ and 100%").message, "error : 3 : costs 5$ and 100%\n");
}

TEST(FatalErrorAt, PutsTheNumberInPlaceOfEveryDollar) {
  struct Case {
    const char* message;
    // Signed, so that a negative number prints with its minus sign.
    std::int64_t number;
    const char* expected;
  };
  const Case cases[] = {
      {"EOF ($) inside string, depp", 7, "error : 12 : EOF (7) inside string, depp\n"},
      {"no placeholder", 7, "error : 12 : no placeholder\n"},
      {"$ and $", 42, "error : 12 : 42 and 42\n"},
      {"at $", -3, "error : 12 : at -3\n"},
      {"at $", 0, "error : 12 : at 0\n"},
  };
  for (const Case& c : cases) {
    const Status result = fatal_error_at(12, c.message, c.number);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.message, c.expected) << c.message;
  }
}

}  // namespace
}  // namespace rfpp
