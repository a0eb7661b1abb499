// The runs of amfield-kill-test (kill_main.cpp says what each checks). Each prints its figures and
// returns the exit status: 0 when every check passed, 1 otherwise.
#pragma once

#include <string>

namespace amfield::testing {

// Handsets killed until `wanted` kills fell in the middle of a plan burn (or `seconds` passed),
// with their records in `work`.
int runKills(long wanted, double seconds, unsigned seed, const std::string& work);

// Plan burns with no room for the records. `limitKiB` 0: `folder` is a small file system of its
// own, filled up before the second burn; otherwise the second handset runs under a file-size
// limit of that many KiB, with its records in `folder`.
int runNoRoom(const std::string& folder, long limitKiB);

}  // namespace amfield::testing
