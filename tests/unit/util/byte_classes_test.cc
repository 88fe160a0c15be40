// The classes told apart by table lookups, and the starts found with them,
// against the sets they stand for, on runs of blocks of every byte value and
// of blocks dense in the classes' characters and their neighbours.
#include "util/byte_classes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "util/char_classes.h"

namespace rfpp {
namespace {

CharSet set_where(bool (*wanted)(int)) {
  CharSet set{};
  for (int c = 0; c < 256; ++c) set[static_cast<std::size_t>(c)] = wanted(c);
  return set;
}

struct ClassesCase {
  const char* name;
  std::vector<CharSet> sets;
};

void PrintTo(const ClassesCase& c, std::ostream* os) { *os << c.name; }

class ByteClassesTest : public testing::TestWithParam<ClassesCase> {};

TEST_P(ByteClassesTest, MasksAndStartsMarkExactlyTheCharactersOfEachClass) {
  const std::vector<CharSet>& sets = GetParam().sets;
  std::optional<ByteClasses> classes;
  switch (sets.size()) {
    case 1:
      classes = ByteClasses::make({sets[0]});
      break;
    case 2:
      classes = ByteClasses::make({sets[0], sets[1]});
      break;
    case 3:
      classes = ByteClasses::make({sets[0], sets[1], sets[2]});
      break;
    default:
      classes = ByteClasses::make({sets[0], sets[1], sets[2], sets[3]});
  }
  if (!ByteClasses::make({char_set("a")})) GTEST_SKIP() << "the processor lacks AVX2";
  ASSERT_TRUE(classes.has_value());
  ASSERT_EQ(classes->count(), sets.size());
  std::string alphabet;
  for (const CharSet& set : sets) {
    for (int c = 0; c < 256; ++c) {
      // The class's characters and those that share a half with one.
      if (set[static_cast<std::size_t>(c)]) {
        alphabet += static_cast<char>(c);
        alphabet += static_cast<char>(c ^ 0x10);
        alphabet += static_cast<char>(c ^ 0x01);
      }
    }
  }
  std::mt19937 random(7);
  constexpr std::size_t blocks = 3;
  for (int round = 0; round < 1000; ++round) {
    std::string text(blocks * block_size, ' ');
    for (char& c : text) {
      c = round % 2 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    }
    std::vector<std::uint64_t> masks(blocks * sets.size());
    classes->classify(text.data(), blocks, masks.data());
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::size_t k = 0; k < sets.size(); ++k) {
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < block_size; ++i) {
          expected |= std::uint64_t{sets[k][static_cast<unsigned char>(text[b * block_size + i])]} << i;
        }
        ASSERT_EQ(masks[b * sets.size() + k], expected) << "block " << b << ", class " << k;
      }
    }
    if (sets.size() > 2) continue;
    // The starts: characters of the first class after none of the last,
    // the character before the text being of it or not.
    const CharSet& first = sets.front();
    const CharSet& last = sets.back();
    std::uint64_t carry = static_cast<std::uint64_t>(round % 4 == 1);
    bool before = carry != 0;
    std::vector<std::uint64_t> starts(blocks);
    classes->find_starts(text.data(), blocks, carry, starts.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      ASSERT_EQ((starts[i / block_size] >> (i % block_size)) & 1, std::uint64_t{first[c] && !before}) << i;
      before = last[c];
    }
    ASSERT_EQ(carry, std::uint64_t{before});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ByteClassesTest,
    testing::Values(
        ClassesCase{"CodeStops", {char_set("\n"), char_set("."), char_set("\"'/{}")}},
        ClassesCase{"IdentifierCharacters", {identifier_chars}},
        ClassesCase{"FirstCharactersAndAlphanumerics", {char_set("aisZ_$\xc3"), set_where([](int c) {
                                                          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                                                 (c >= 'A' && c <= 'Z');
                                                        })}},
        ClassesCase{"EmptyAndFull", {CharSet{}, set_where([](int) { return true; }), char_set(std::string(1, '\0'))}},
        ClassesCase{"FourClassesSharingHalves", {char_set("ab"), char_set("qr"), char_set("AB"), char_set("\x80\x90")}},
        // One bit for the first class only, and for the first two.
        ClassesCase{"OneTopBit", {char_set("x"), char_set("aB"), char_set("\n")}},
        ClassesCase{"OneTopBitOfTwo", {char_set("x"), char_set("xyz")}}, ClassesCase{"OneCharacter", {char_set(" ")}},
        ClassesCase{"TwoTopBits", {char_set("x"), char_set("aq"), char_set("aB"), char_set("\xff")}}),
    [](const testing::TestParamInfo<ClassesCase>& info) { return std::string(info.param.name); });

TEST(ByteClasses, ClassesNeedingMoreThanEightBitsAreRefused) {
  if (!ByteClasses::make({char_set("a")})) GTEST_SKIP() << "the processor lacks AVX2";
  // Characters each with a high half of its own and a low half of its own:
  // a bit each, counted over all classes.
  EXPECT_FALSE(ByteClasses::make({char_set("\x01\x12\x23\x34\x45\x56\x67\x78\x89")}).has_value());
  EXPECT_TRUE(ByteClasses::make({char_set("\x01\x12\x23\x34\x45\x56\x67\x78")}).has_value());
  EXPECT_FALSE(ByteClasses::make({char_set("\x01\x12\x23\x34\x45"), char_set("\x56\x67\x78\x89")}).has_value());
  EXPECT_TRUE(ByteClasses::make({char_set("\x01\x12\x23\x34"), char_set("\x56\x67\x78\x89")}).has_value());
  EXPECT_FALSE(ByteClasses::make({}).has_value());
  EXPECT_FALSE(ByteClasses::make({CharSet{}, CharSet{}, CharSet{}, CharSet{}, CharSet{}}).has_value());
}

}  // namespace
}  // namespace rfpp
