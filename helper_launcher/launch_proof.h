// The launch proof: what the main client is shown on its command line to know that the launcher
// started it, a digest of the build's proof word and the local calendar day.
#pragma once

#include <ctime>
#include <string>

// Lowercase hexadecimal; only the year, month and day of `day` count.
std::wstring launch_proof(const std::tm& day);
