// A fresh folder for the whole run of a fuzz target, removed when the process exits normally.
#pragma once

#include <filesystem>

std::filesystem::path fuzz_temp_folder();
