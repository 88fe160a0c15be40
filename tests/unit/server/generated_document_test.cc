#include "server/generated_document.h"

#include "expand/translate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace rfpp {
namespace {

// A refinement used twice: its body stands in the translation twice.
const char* const twice =
    "int f(int n)\n"   // 0
    "{\n"              // 1
    "    step\n"       // 2
    "    step\n"       // 3
    "    return n;\n"  // 4
    ".step\n"          // 5
    "    n += 1;\n"    // 6
    ".\n"              // 7
    "}\n";             // 8

TEST(GeneratedDocument, APlaceInABodyUsedTwiceMapsToItsFirstExpansion) {
  const auto generated = GeneratedDocument::translate(twice, FunctionBodies::dialect, "/w/a.rf", 1 << 20);
  ASSERT_NE(generated, nullptr);
  const std::string_view text = generated->text();
  EXPECT_EQ(text.rfind("#line 1 \"/w/a.rf\"\n", 0), 0u);
  const std::size_t body = std::string_view(twice).find("n += 1");
  const std::optional<std::size_t> first = generated->generated_offset(body);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, text.find("n += 1"));
  EXPECT_NE(text.find("n += 1", *first + 1), std::string_view::npos);
  // Back from either expansion to the body.
  EXPECT_EQ(generated->scanned_offset(*first), body);
  EXPECT_EQ(generated->scanned_offset(text.find("n += 1", *first + 1)), body);
  // A marker maps to its use; a directive nowhere.
  EXPECT_EQ(generated->scanned_offset(text.find("/* step */")), std::string_view(twice).find("step"));
  EXPECT_FALSE(generated->scanned_offset(0));
  // A header is in no translation.
  EXPECT_FALSE(generated->generated_offset(std::string_view(twice).find(".step") + 1));
  // A span's end maps after its last character.
  const std::size_t return_end = std::string_view(twice).find("n;") + 1;
  EXPECT_EQ(generated->generated_offset(return_end), text.find("n;") + 1);
  const auto span = generated->scanned_span(*first, *first + 6);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->first, body);
  EXPECT_EQ(span->second, body + 6);
}

TEST(GeneratedDocument, TextThatDoesNotTranslateHasNone) {
  EXPECT_EQ(GeneratedDocument::translate("int f()\n{\n    a\n.a a.\n}\n", FunctionBodies::dialect, "/w/a.rf", 1 << 20),
            nullptr);
  EXPECT_EQ(GeneratedDocument::translate("int f()\n{\n", FunctionBodies::dialect, "/w/a.rf", 1 << 20), nullptr);
}

// For the e2e sources: each source character copied into the translation
// maps forward to a copy of itself, the first in the generated text, and
// each copy maps back to it.
TEST(GeneratedDocument, EndToEndSourcesMapBothWays) {
  namespace fs = std::filesystem;
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(RFPP_CASES_DIR)) {
    if (entry.path().extension() != ".rf" || !entry.is_regular_file() || fs::file_size(entry.path()) > 100000) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    const std::string source = read.str();
    TranslateOptions options;
    options.line_directives = true;
    options.directive_file = "/w/a.rf";
    options.source_map = true;
    options.output_limit = 1 << 22;
    const Translation translation = translate(source, options);
    const auto generated = GeneratedDocument::translate(source, FunctionBodies::dialect, "/w/a.rf", 1 << 22);
    if (generated == nullptr) continue;
    ++checked;
    ASSERT_EQ(generated->text(), translation.text);
    for (const SourceSpan& span : translation.source_map.spans) {
      for (std::size_t k = 0; k < span.size; ++k) {
        const std::optional<std::size_t> forward = generated->generated_offset(span.source + k);
        ASSERT_TRUE(forward) << entry.path();
        ASSERT_LE(*forward, span.generated + k) << entry.path();
        ASSERT_EQ(generated->scanned_offset(*forward), span.source + k) << entry.path();
        ASSERT_EQ(generated->scanned_offset(span.generated + k), span.source + k) << entry.path();
      }
    }
  }
  EXPECT_GT(checked, 30);
}

}  // namespace
}  // namespace rfpp
