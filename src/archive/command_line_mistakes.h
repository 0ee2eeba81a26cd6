#pragma once
// How the companions word a mistake on their command line, the way GNU
// tools do: what is wrong on one line, then where to read how it is done.
// Each prints on standard error through the run report and returns -1.

#include <string_view>

// "PROGRAM: unknown option OPTION" (its control bytes shown as
// printable_name shows them), then the pointer to --help.
int report_unknown_option(const char* program, std::string_view option);

// The usage line as it stands atop --help, then the pointer to --help: for
// an argument missing or one too many.
int report_usage_mistake(const char* program, const char* usage_line);
