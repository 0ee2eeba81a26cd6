#include "extract/prepare_entry.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "extract/entry_buffer.h"
#include "extract/inflate.h"
#include "texture/convert_texture.h"
#include "util/byte_order.h"
#include "util/file_io.h"
#include "util/run_report.h"

namespace {

constexpr char entry_path_refusal[] = "Skipping %s: path leaves the current directory\n";

entry_effect line_effect(effect_kind kind, std::string text) {
  entry_effect effect;
  effect.kind = kind;
  effect.text = std::move(text);
  return effect;
}

entry_effect judge_effect(const std::string& path, const char* refusal, const std::string& name) {
  entry_effect effect;
  effect.kind = effect_kind::judge_path;
  effect.path = path;
  effect.refusal = refusal;
  effect.name = name;
  return effect;
}

entry_effect write_effect(const std::string& path, std::vector<byte_span> parts, output_role role,
                          const std::string& name) {
  entry_effect effect;
  effect.kind = effect_kind::write_file;
  effect.path = path;
  effect.parts = std::move(parts);
  effect.role = role;
  effect.name = name;
  return effect;
}

// Reads what the archive holds of [offset, offset + count): the count read,
// or nothing after a read error (not the end of the file), which the sink
// has then been told of.
std::optional<std::uint32_t> read_archive(const archive_file& archive, entry_sink& sink,
                                          std::uint64_t offset, void* dest, std::uint32_t count) {
  std::int64_t got = read_at(archive.fd, offset, dest, count);
  if (got >= 0) return static_cast<std::uint32_t>(got);
  if (sink.record != nullptr) {
    sink.record->prepare_again = true;
  } else {
    emit_effect(sink, line_effect(effect_kind::end_run,
                                  format_line("Could not read %s (%s)\n", archive.path,
                                              std::strerror(errno))));
  }
  return std::nullopt;
}

bool begins_with_phyr(const entry_buffer& data) {
  return data.length >= 4 && std::memcmp(data.bytes.get(), "PHYR", 4) == 0;
}

// The texture of a PHYR entry: its path judged, the conversion's lines, and
// its file or the line that ends the run instead.
void prepare_texture(const entry_buffer& data, const std::string& name, entry_sink& sink) {
  std::optional<texture_plan> plan = plan_texture(data.bytes.get(), data.length, name);
  if (!plan) return;
  // Removing ".phyre" can turn a safe stored name into an unsafe one
  // ("..phyre./x.phyre.y" gives "../x"), so the texture's path is judged
  // on its own.
  if (!emit_effect(sink, judge_effect(plan->path, texture_path_refusal, name))) return;
  auto converted = std::make_unique<converted_texture>(
      convert_planned_texture(data.bytes.get(), data.length, *plan));
  if (!converted->has_file()) return;
  if (converted->diagnostics() > 0) {
    entry_effect lines;
    lines.kind = effect_kind::diagnostics;
    lines.count = converted->diagnostics();
    emit_effect(sink, std::move(lines));
  }
  if (!converted->refusal().empty()) {
    emit_effect(sink, line_effect(effect_kind::end_run, converted->refusal()));
    return;
  }
  std::vector<byte_span> parts = converted->parts();
  if (sink.record != nullptr) {
    sink.record->held_bytes += converted->owned_bytes();
    sink.record->textures.push_back(std::move(converted));
  }
  emit_effect(sink, write_effect(plan->path, std::move(parts), output_role::texture_file, name));
}

}  // namespace

void prepare_entry(const archive_file& archive, std::uint32_t index, const archive_entry& entry,
                   entry_sink& sink) {
  bool cut_short = false;

  std::uint8_t length_field[4] = {};
  std::uint32_t name_length = 0;
  std::optional<std::uint32_t> got_length =
      read_archive(archive, sink, entry.name_offset, length_field, 4);
  if (!got_length) return;
  if (*got_length == 4) {
    name_length = load_le32(length_field);
  } else {
    cut_short = true;
  }
  if (name_length > max_name_length) {
    emit_effect(sink, line_effect(effect_kind::warning,
                                  format_line("Skipping entry %u: name of %u bytes is longer than %u\n",
                                              index, name_length, max_name_length)));
    return;
  }

  std::string name;
  if (name_length > 0) {
    char name_bytes[max_name_length] = {};
    std::uint32_t got = 0;
    if (entry.name_offset <= UINT64_MAX - 4) {
      std::optional<std::uint32_t> read =
          read_archive(archive, sink, entry.name_offset + 4, name_bytes, name_length);
      if (!read) return;
      got = *read;
    }
    if (got < name_length) cut_short = true;
    name.assign(name_bytes, got);
  }
  const std::string path = name.c_str();  // the path opened ends at the first NUL

  if (cut_short && path.empty()) {
    emit_effect(sink, line_effect(effect_kind::warning,
                                  format_line("Skipping entry %u: the archive ends inside its name\n",
                                              index)));
    return;
  }
  if (!emit_effect(sink, judge_effect(name, entry_path_refusal, path))) return;

  entry_buffer data;
  std::uint32_t held = bytes_held(archive, entry.data_offset, entry.stored_length);
  data.bytes = allocate_block(held);
  if (held > 0) {
    std::optional<std::uint32_t> read =
        read_archive(archive, sink, entry.data_offset, data.bytes.get(), held);
    if (!read) return;
    data.length = *read;
  }
  if (data.length < entry.stored_length) cut_short = true;

  inflate_check check;
  inflate_outcome outcome = inflate_outcome::complete;
  // A cut entry gets one warning, for the cut: the inflation's trouble
  // follows from it.
  auto warn_about_inflation = [&] {
    if (!cut_short && outcome == inflate_outcome::damaged) {
      emit_effect(sink, line_effect(effect_kind::warning,
                                    format_line("%s: compressed data damaged or incomplete\n",
                                                path.c_str())));
    } else if (!cut_short && outcome == inflate_outcome::cut_at_limit) {
      emit_effect(sink, line_effect(effect_kind::warning,
                                    format_line("%s: inflated data cut at %u bytes\n", path.c_str(),
                                                max_inflated_size)));
    }
  };
  if (entry.compressed != 0) {
    // Prepared ahead, the entry has a worker of its own among others that
    // keep every core busy: a thread for the check would only compete.
    outcome = inflate_buffer_early(data, check, sink.record == nullptr);
    warn_about_inflation();
  }
  if (cut_short) {
    emit_effect(sink, line_effect(effect_kind::warning,
                                  format_line("%s: the archive ends inside this entry\n",
                                              path.c_str())));
  }

  // The fast inflater's check runs on while the file is written. Should it
  // refuse that reading (only a stream made to tell inflaters apart does),
  // zlib's result takes its place, warning and file alike, before anything
  // else looks at the data.
  if (!emit_effect(sink, write_effect(name, {{data.bytes.get(), data.length}},
                                      output_role::entry_file, path))) {
    return;
  }
  std::unique_ptr<std::uint8_t[]> refused_block;
  if (!confirm_inflation(data, check, outcome, sink.record != nullptr ? &refused_block : nullptr)) {
    warn_about_inflation();
    if (!emit_effect(sink, write_effect(name, {{data.bytes.get(), data.length}},
                                        output_role::entry_file_again, path))) {
      return;
    }
  }

  if (begins_with_phyr(data)) prepare_texture(data, name, sink);

  if (sink.record != nullptr) {
    sink.record->held_bytes += data.length;
    if (refused_block != nullptr) {
      sink.record->held_bytes += max_inflated_size;
      sink.record->blocks.push_back(std::move(refused_block));
    }
    sink.record->blocks.push_back(std::move(data.bytes));
  }
}
