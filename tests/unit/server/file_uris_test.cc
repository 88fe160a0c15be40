/*
 * Checks the conversion between file URIs and paths, in which a URI that names no local file gives
 * no path.
 */
#include "server/file_uris.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace rfpp {
namespace {

TEST(FileUris, PathsAndUrisBothWays) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  // A host other than localhost, another scheme and an encoded NUL give none.
  const Case cases[] = {
      {"file:///w/my%20prog.rf", "/w/my prog.rf"},
      {"file://localhost/w/a.rf", "/w/a.rf"},
      {"file:///w/a:b/%C3%A9.rf", "/w/a:b/\xC3\xA9.rf"},
      {"file://other/w/a.rf", std::nullopt},
      {"untitled:1", std::nullopt},
      {"file:///w/a%00b.rf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(path_of_uri(c.uri), c.path) << c.uri;
  EXPECT_EQ(uri_of_path("/w/a:b/my prog+.rf"), "file:///w/a%3Ab/my%20prog%2B.rf");
  // The '%' itself must be escaped for this round trip.
  EXPECT_EQ(path_of_uri(uri_of_path("/w/\xC3\xA9 x%.rf")), "/w/\xC3\xA9 x%.rf");
}

}  // namespace
}  // namespace rfpp
