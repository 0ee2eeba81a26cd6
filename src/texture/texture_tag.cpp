#include "texture/texture_tag.h"

#include <cstring>

bool begins_phyr_container(const std::uint8_t* data, std::uint64_t length) {
  return length >= 4 && std::memcmp(data, "PHYR", 4) == 0;
}

namespace {

// The kind of the tag starting at p, if one does; p[0..4] must be readable.
std::optional<texture_kind> tag_at(const std::uint8_t* p) {
  if (std::memcmp(p, "DXT5", 4) == 0) return texture_kind::dxt5;
  if (std::memcmp(p, "DXT1", 4) == 0) return texture_kind::dxt1;
  if (std::memcmp(p, "ARGB", 4) == 0 && p[4] == '8') return texture_kind::argb8;
  return std::nullopt;
}

// The next 'D' or 'A' at or after from and before end, or end. memchr does
// the skipping; each letter's last hit is kept so that neither is searched
// twice over the same bytes.
struct lead_finder {
  const std::uint8_t* end;
  const std::uint8_t* next_d = nullptr;
  const std::uint8_t* next_a = nullptr;

  const std::uint8_t* find(const std::uint8_t* from, char letter, const std::uint8_t*& cached) {
    if (cached == nullptr || cached < from) {
      const void* hit = std::memchr(from, letter, static_cast<std::size_t>(end - from));
      cached = hit != nullptr ? static_cast<const std::uint8_t*>(hit) : end;
    }
    return cached;
  }

  const std::uint8_t* next(const std::uint8_t* from) {
    if (from >= end) return end;
    const std::uint8_t* d = find(from, 'D', next_d);
    const std::uint8_t* a = find(from, 'A', next_a);
    return d < a ? d : a;
  }
};

}  // namespace

std::optional<texture_tag> find_texture_tag(const std::uint8_t* data, std::uint32_t length) {
  // Positions examined: p + 5 < length, so the tag and the byte after it
  // always lie inside the buffer and the last byte is never read as a tag.
  if (length <= phyr_width_before_tag + 5) return std::nullopt;
  const std::uint8_t* end = data + (length - 5);
  lead_finder leads{end};
  for (const std::uint8_t* p = leads.next(data + phyr_width_before_tag); p < end;
       p = leads.next(p + 1)) {
    if (std::optional<texture_kind> kind = tag_at(p)) {
      return texture_tag{*kind, static_cast<std::uint32_t>(p - data)};
    }
  }
  return std::nullopt;
}
