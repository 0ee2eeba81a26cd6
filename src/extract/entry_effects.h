#pragma once
// What the run does for one entry, as a list of effects in the order the
// run does them, and the one place that applies them: the committer, which
// judges paths, writes files, prints and ends the run, strictly in table
// order. An entry's preparation either applies each effect as it makes it
// (one processor, or an entry prepared again alone) or records them all for
// the committer to apply later; both give the same run.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "texture/convert_texture.h"
#include "util/output_file.h"

enum class effect_kind {
  warning,      // text on standard error; the run goes on, its final status becomes -1
  diagnostics,  // count times the unswizzle diagnostic on standard output
  judge_path,   // path may be written; if not, the refusal naming name is printed as a
                // warning and the entry's remaining effects are skipped
  write_file,   // path created and written with parts; a failure ends the run
  end_run,      // text on standard error, and the run ends with status -1
};

struct entry_effect {
  effect_kind kind = effect_kind::warning;
  std::string text;                       // warning, end_run: the whole line
  std::string path;                       // judge_path, write_file
  const char* refusal = nullptr;          // judge_path: the warning's format, one %s
  std::string name;                       // judge_path: what the refusal names; write_file:
                                          // what the archive's warning names
  output_role role = output_role::entry_file;  // write_file: what the file is to the run
  std::uint32_t count = 0;                // diagnostics
  std::vector<byte_span> parts;           // write_file: the file's bytes, in order
};

// An entry prepared ahead: its effects and the memory their parts point into.
struct prepared_entry {
  std::vector<entry_effect> effects;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
  std::vector<std::unique_ptr<converted_texture>> textures;
  std::size_t held_bytes = 0;  // what the result keeps in memory, roughly
  // Preparing met a read error or an allocation failure: nothing of it is
  // applied, and the committer prepares the entry again alone, so that the
  // failure it meets, if any, is the one the sequential run meets.
  bool prepare_again = false;
};

// The committer's side of the run.
struct run_state {
  bool ended = false;  // a line ended the run; the status is -1
  file_identity archive;  // the archive being read, which no file may overwrite
};

// Where a preparation puts its effects: into record when it is set,
// otherwise applied at once to run.
struct entry_sink {
  prepared_entry* record = nullptr;
  run_state* run = nullptr;
};

// Applies one effect. False when the entry's remaining effects must be
// skipped: the path was refused, or the run ended (run.ended).
bool apply_effect(run_state& run, const entry_effect& effect);

// Records the effect, or applies it at once; false as for apply_effect
// (a recorded effect always lets the preparation go on).
bool emit_effect(entry_sink& sink, entry_effect effect);

// Applies a recorded entry's effects in order, up to the first that skips
// the rest.
void commit_prepared_entry(run_state& run, const prepared_entry& entry);
