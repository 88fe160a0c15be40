#include "expand/source_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "expand/translate.h"
#include "source/scanner.h"

namespace rfpp {
namespace {

// Checks a translation's source map against its text and source:
// - each generated character in a span is the source character it maps to;
// - every generated character outside the spans is one the writer added: a
//   marker, a line break, a #line directive or the blanks before copied text;
// - each character of a refinement's body that is not part of a use in it
//   maps into every expansion of that refinement, one place per marker.
// Counts the translations checked in `checked`.
void check_map(const std::string& source, const TranslateOptions& options, int& checked) {
  TranslateOptions limited = options;
  limited.output_limit = std::size_t{1} << 20;
  const Translation translation = translate(source, limited);
  if (translation.status.failed || translation.cut_off) return;
  ++checked;
  const Result<SourceModel> scanned = scan_text(source, options.bodies);
  ASSERT_FALSE(scanned.failed());
  const SourceModel& model = scanned.value;
  const RefinementIndex index(model);
  const std::string& out = translation.text;
  const SourceMap& map = translation.source_map;

  std::vector<bool> covered(out.size(), false);
  for (const SourceSpan& span : map.spans) {
    ASSERT_LE(span.generated + span.size, out.size()) << source;
    ASSERT_EQ(model.text.substr(span.source, span.size), std::string_view(out).substr(span.generated, span.size))
        << source;
    for (std::size_t k = 0; k < span.size; ++k) {
      ASSERT_FALSE(covered[span.generated + k]) << "spans overlap in\n" << source;
      covered[span.generated + k] = true;
      ASSERT_EQ(map.to_source(span.generated + k), span.source + k);
    }
  }
  // What the writer added, run by run: markers, and otherwise line breaks,
  // and with line directives blanks and whole "#line" lines.
  std::vector<std::string> markers;
  for (const Refinement& r : model.refinements) markers.push_back(" /* " + std::string(model.name_of(r)) + " */ ");
  for (std::size_t at = 0; at < out.size();) {
    if (covered[at]) {
      ++at;
      continue;
    }
    bool known = false;
    for (const std::string& marker : markers) {
      if (out.compare(at, marker.size(), marker) == 0) {
        at += marker.size();
        known = true;
        break;
      }
    }
    if (known) continue;
    if (options.line_directives && (at == 0 || out[at - 1] == '\n') && out.compare(at, 6, "#line ") == 0) {
      at = out.find('\n', at) + 1;
      continue;
    }
    const bool blank = out[at] == '\n' || (options.line_directives && (out[at] == ' ' || out[at] == '\t'));
    ASSERT_TRUE(blank) << "added at " << at << " of\n" << out << "\nfrom\n" << source;
    ++at;
  }
  // Every body character in code that is no use's maps into each expansion.
  // How often each refinement is expanded: once per use in the function
  // bodies' own code, and once per use in a body for each expansion of that.
  const std::vector<Refinement>& refinements = model.refinements;
  std::vector<bool> in_use(model.text.size(), false);
  std::vector<std::vector<Index>> uses_in(refinements.size() + 1);  // the last: the code outside bodies
  for (std::size_t at = 0; at < model.text.size(); ++at) {
    const Index used = index.use_at(at);
    if (used < 0) continue;
    for (std::size_t q = at; q < model.text.size() && is_identifier_char(model.text[q]); ++q) in_use[q] = true;
    std::size_t holder = refinements.size();
    for (std::size_t r = 0; r < refinements.size(); ++r) {
      if (refinements[r].header_begin <= at && at <= refinements[r].definition_end) holder = r;
    }
    uses_in[holder].push_back(used);
  }
  std::vector<std::size_t> expansions(refinements.size(), 0);
  const auto expand = [&](auto&& self, std::size_t holder, std::size_t times) -> void {
    if (times == 0) return;
    for (const Index used : uses_in[holder]) {
      expansions[static_cast<std::size_t>(used)] += times;
      self(self, static_cast<std::size_t>(used), times);
    }
  };
  expand(expand, refinements.size(), 1);
  for (std::size_t r = 0; r < refinements.size(); ++r) {
    for (std::size_t at = refinements[r].body_begin; at < refinements[r].body_end; ++at) {
      if (in_use[at] || model.is_masked(at)) continue;
      ASSERT_EQ(map.to_generated(at).size(), expansions[r])
          << "offset " << at << " of " << model.name_of(refinements[r]) << " in\n"
          << source << "\nto\n"
          << out;
    }
  }
}

int check_all_ways(const std::string& source) {
  int checked = 0;
  for (const FunctionBodies bodies : {FunctionBodies::dialect, FunctionBodies::cxx}) {
    check_map(source, {bodies, false, "", true}, checked);
    check_map(source, {bodies, true, "t.rf", true}, checked);
  }
  return checked;
}

TEST(SourceMap, MapsEveryCopiedCharacterBack) {
  check_all_ways(
      "int f(int n)\n"
      "{\n"
      "    twice twice\n"
      "    return n; // twice\n"
      ".twice\n"
      "    n += step;\n"
      ".\n"
      ".step 1 .\n"
      "}\n");
}

TEST(SourceMap, EndToEndSources) {
  namespace fs = std::filesystem;
  int sources = 0;
  for (const auto& entry : fs::recursive_directory_iterator(RFPP_CASES_DIR)) {
    if (entry.path().extension() != ".rf" || !entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    SCOPED_TRACE(entry.path().string());
    sources += check_all_ways(text.str()) > 0 ? 1 : 0;
  }
  EXPECT_GT(sources, 30);
}

TEST(SourceMap, RandomSources) {
  std::mt19937 random(7);
  const std::string pieces[] = {"a",   "b",   "ab",  "x",     " ",  "\t", "\n",    ";",       "// a\n", "\"a b\"",
                                "'a'", "(a)", "a\n", "\n# a", "\\", "{}", "{ a }", "/* b */", "c",      "\n.c a;.\n"};
  int checked = 0;
  for (int round = 0; round < 300; ++round) {
    std::string body;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) body += pieces[random() % std::size(pieces)];
    checked +=
        check_all_ways("f() {\n" + body + "\n.a [b] b.\n.b (x) x.\n}\ng() {\nb d\n.b y;.\n.d\n" + body + "\n.\n}\n");
  }
  EXPECT_GT(checked, 600);
}

TEST(SourceMap, LooksUpOffsetsBothWays) {
  SourceMap map;
  map.add(10, 0, 3);
  map.add(13, 3, 2);  // continues the span before
  map.add(10, 8, 5);
  ASSERT_EQ(map.spans.size(), 2u);
  EXPECT_EQ(map.to_source(4), 14u);
  EXPECT_FALSE(map.to_source(5).has_value());
  EXPECT_EQ(map.to_source(12), 14u);
  EXPECT_FALSE(map.to_source(13).has_value());
  EXPECT_EQ(map.to_generated(11), (std::vector<std::size_t>{1, 9}));
  EXPECT_TRUE(map.to_generated(15).empty());
}

}  // namespace
}  // namespace rfpp
