#include "texture/texture_tag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "archive_builder.h"
#include "test_noise.h"

namespace {

bytes with_tag_at(std::size_t length, std::size_t offset, const std::string& tag) {
  bytes buffer(length, 0);
  std::memcpy(buffer.data(), "PHYR", 4);
  std::memcpy(buffer.data() + offset, tag.data(), tag.size());
  return buffer;
}

std::optional<texture_tag> find(const bytes& b) {
  return find_texture_tag(b.data(), static_cast<std::uint32_t>(b.size()));
}

TEST(FindTextureTag, RecognisesEachKindAtAnyAlignment) {
  struct tag_case {
    std::string tag;
    texture_kind kind;
  };
  for (const tag_case& c : {tag_case{"DXT1", texture_kind::dxt1},
                            {"DXT5", texture_kind::dxt5},
                            {"ARGB8", texture_kind::argb8}}) {
    for (std::size_t offset : {143u, 200u, 201u, 202u, 203u}) {
      std::optional<texture_tag> tag = find(with_tag_at(400, offset, c.tag));
      ASSERT_TRUE(tag) << c.tag << " at " << offset;
      EXPECT_EQ(tag->kind, c.kind);
      EXPECT_EQ(tag->offset, offset);
    }
  }
}

TEST(FindTextureTag, SearchLimits) {
  const std::size_t length = 300;
  struct limit_case {
    std::size_t offset;
    std::string tag;
    bool found;
  };
  const limit_case cases[] = {
      {length - 6, "DXT5", true},   // the last position examined
      {length - 5, "DXT5", false},  // inside the last five bytes: never examined
      {length - 6, "ARGB8", true},  // its "8" is the last byte but one
      {142, "DXT1", false},         // its width would lie before the buffer
      {143, "DXT1", true},          // the first position with its fields inside
      {200, "ARGB4", false},        // ARGB without the 8 is no tag
      {200, "DXT3", false},        {200, "dxt1", false},  // case-sensitive
  };
  for (const limit_case& c : cases) {
    EXPECT_EQ(find(with_tag_at(length, c.offset, c.tag)).has_value(), c.found)
        << c.tag << " at " << c.offset;
  }
  EXPECT_FALSE(find(with_tag_at(4, 0, "PHYR")));
  EXPECT_FALSE(find(bytes(148, 'D')));  // too short to hold any position from 143 on
}

TEST(FindTextureTag, FirstTagDecides) {
  bytes buffer = with_tag_at(600, 300, "ARGB8");
  std::memcpy(buffer.data() + 400, "DXT1", 4);
  std::optional<texture_tag> tag = find(buffer);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->kind, texture_kind::argb8);
  EXPECT_EQ(tag->offset, 300u);

  // A tag too close to the start is passed over and the later one is used.
  buffer = with_tag_at(600, 100, "DXT5");
  std::memcpy(buffer.data() + 400, "DXT1", 4);
  tag = find(buffer);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->kind, texture_kind::dxt1);
  EXPECT_EQ(tag->offset, 400u);
}

// The skipping scan must land on the same first tag as a plain byte-by-byte
// walk, also amid many near misses ("DXT", "ARGB", "DD", "AA").
TEST(FindTextureTag, AgreesWithAPlainScanOnNoisyData) {
  const char* pieces[] = {"D",  "A",  "DX", "DXT", "DXT2", "ARG",  "ARGB", "ARGB7",
                          "DD", "AA", "x",  "",    "DXT1", "DXT5", "ARGB8"};
  test_noise noise(7);
  auto next = [&noise] { return noise.next(); };
  int with_tag = 0;
  for (int round = 0; round < 300; ++round) {
    bytes buffer;
    std::size_t target = 150 + next() % 400;
    while (buffer.size() < target) {
      std::uint32_t pick = next() % 100;
      // Real tags are rare, so that many buffers have none or a late one.
      const char* piece = pick < 97 ? pieces[pick % 12] : pieces[12 + pick % 3];
      std::size_t n = piece[0] == '\0' ? 1 : std::strlen(piece);  // "" stands for a NUL byte
      buffer.insert(buffer.end(), piece, piece + n);
    }
    std::optional<texture_tag> expected;
    for (std::size_t p = 143; p + 5 < buffer.size() && !expected; ++p) {
      const std::uint8_t* b = buffer.data() + p;
      auto at = static_cast<std::uint32_t>(p);
      if (std::memcmp(b, "DXT5", 4) == 0) {
        expected = texture_tag{texture_kind::dxt5, at};
      } else if (std::memcmp(b, "DXT1", 4) == 0) {
        expected = texture_tag{texture_kind::dxt1, at};
      } else if (std::memcmp(b, "ARGB8", 5) == 0) {
        expected = texture_tag{texture_kind::argb8, at};
      }
    }
    std::optional<texture_tag> got = find(buffer);
    ASSERT_EQ(got.has_value(), expected.has_value()) << "round " << round;
    if (got) {
      ++with_tag;
      EXPECT_EQ(got->offset, expected->offset) << "round " << round;
      EXPECT_EQ(got->kind, expected->kind) << "round " << round;
    }
  }
  // Both outcomes must have been exercised for the comparison to mean much.
  EXPECT_GT(with_tag, 30);
  EXPECT_LT(with_tag, 270);
}

}  // namespace
