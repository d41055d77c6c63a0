// The search window's entry, the one symbol of the window module. The program
// loads that module only when it opens a window, so the sub-commands start
// without loading the window toolkit's libraries.
#pragma once

// The name the program looks the entry up by.
#define MORVANE_WINDOW_ENTRY "MorvaneWindowMain"

extern "C" {

// Runs the search window until it closes, with the pattern of `patternFile`
// opened in it (none when empty), and returns the program's exit status.
// `argc` and `argv` are the program's own, which the toolkit reads.
using MorvaneWindowEntry = int (*)(int& argc, char** argv, const char* patternFile);
__attribute__((visibility("default"))) int MorvaneWindowMain(int& argc, char** argv,
                                                             const char* patternFile);
}
