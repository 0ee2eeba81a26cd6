#pragma once
// The bytes a prepared file puts on the disk, for tests that look at an
// entry's effects without running the loop. The one place the tests turn a
// file_to_write into its bytes, so that a change to how its parts hold them
// is met here alone.

#include "archive_builder.h"
#include "composed_bytes.h"
#include "extract/entry_result.h"

inline bytes written_bytes(const file_to_write& file) { return joined(file.parts); }
