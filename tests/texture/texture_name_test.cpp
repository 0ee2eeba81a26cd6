#include "texture/texture_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

TEST(TextureBaseName, RemovesEveryPhyreThenTheLastExtension) {
  struct name_case {
    std::string stored;
    std::string base;
  };
  const name_case cases[] = {
      {"tex/rock.phyre", "tex/rock"},
      {"a.phyre.phyre", "a"},          // repeated occurrences all go
      {"a.ph.phyreyre.x", "a.phyre"},  // one formed by a removal stays
      {"a.tga.PHYRE", "a.tga"},        // case-sensitive: nothing removed
      {"a.phyre/b.phyre", "a/b"},      // directory parts too
      {"pic.dds", "pic"},              // no .phyre: only the extension goes
      {"..phyre./x.phyre.y", "../x"},  // a safe name turns into an unsafe base
      {"dir.d/file", "dir.d/file"},    // a dot in a directory is no extension
      {"x.phyrex.phyre", "xx"},        // removed mid-word, then the last dot
      {".phyre", ""},
      {"noext", "noext"},
      {std::string("a\0b.phyre.c", 11), std::string("a\0b", 3)},  // NUL is an ordinary byte here
  };
  for (const name_case& c : cases) EXPECT_EQ(texture_base_name(c.stored), c.base) << c.stored;
}

TEST(TextureFileName, GivesEachKindItsExtensionAfterTheBaseName) {
  struct kind_case {
    texture_kind kind;
    std::string stored;
    std::string file;
  };
  const kind_case cases[] = {
      {texture_kind::dxt1, "tex/rock.phyre", "tex/rock.dds"},
      {texture_kind::dxt5, "tex/rock.phyre", "tex/rock.dds"},
      {texture_kind::argb8, "tex/rock.phyre", "tex/rock.bmp"},  // not ".dds" for every kind
      {texture_kind::argb8, "a.tga.phyre", "a.bmp"},            // the base name's rules first
      {texture_kind::dxt1, "noext", "noext.dds"},               // an extension added, none replaced
  };
  for (const kind_case& c : cases)
    EXPECT_EQ(texture_file_name(c.stored, c.kind), c.file) << c.stored;
}

// The packer looks for a container's copy under every name a conversion
// could give it: one missing would let an edited copy be packed as a file.
// Each kind's name is asked of texture_file_name itself, for names whose
// base the conversion reshapes, so a list that drifts from it shows.
TEST(TextureFileName, EveryNameACopyCouldTakeIsListed) {
  for (const char* stored : {"tex/rock.phyre", "a.ph.phyreyre.x", "a.tga.PHYRE", "noextension"}) {
    const std::array<std::string, 2> names = texture_file_names(stored);
    for (texture_kind kind : {texture_kind::dxt1, texture_kind::dxt5, texture_kind::argb8}) {
      const std::string written = texture_file_name(stored, kind);
      EXPECT_NE(std::find(names.begin(), names.end(), written), names.end())
          << stored << " gives " << written;
    }
    EXPECT_NE(names[0], names[1]) << stored;  // one name listed twice hides the other
  }
}

}  // namespace
