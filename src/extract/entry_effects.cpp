/*
 * Carries out an entry's effects, either as they are made or later from a recorded list, through
 * the same switch, so both routes act alike. A false result stops the entry; run.ended then tells
 * an ended run from a refused path.
 */
#include "extract/entry_effects.h"

#include "texture/unswizzle.h"
#include "util/run_report.h"

bool apply_effect(run_state& run, const entry_effect& effect) {
  switch (effect.kind) {
    case effect_kind::warning:
      warn("%s", effect.text.c_str());
      return true;
    case effect_kind::diagnostics:
      print_unswizzle_diagnostics(effect.count);
      return true;
    case effect_kind::judge_path:
      return output_path_allowed(effect.path, effect.refusal, effect.name);
    case effect_kind::write_file:
      if (put_output_file(effect.path, effect.parts, run.archive, effect.role, effect.name) ==
          status_ok) {
        return true;
      }
      run.ended = true;
      return false;
    case effect_kind::end_run:
      report_run_end("%s", effect.text.c_str());
      run.ended = true;
      return false;
  }
  return false;
}

bool emit_effect(entry_sink& sink, entry_effect effect) {
  // With no record set, sink.run must point to a live run, since it is dereferenced here.
  if (sink.record == nullptr) return apply_effect(*sink.run, effect);
  sink.record->effects.push_back(std::move(effect));
  return true;
}

void commit_prepared_entry(run_state& run, const prepared_entry& entry) {
  for (const entry_effect& effect : entry.effects) {
    if (!apply_effect(run, effect)) return;
  }
}
