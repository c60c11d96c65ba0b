#pragma once

#include <string>
#include <string_view>

namespace perfora::fuzz {

// A promise of the code under test that the input broke: says which, with the bytes in
// question, and aborts, so libFuzzer keeps the input as a crash artifact.
void check(bool holds, std::string_view promise, std::string_view detail = {});

// The bytes as C escapes, short enough for a report line.
std::string escaped(std::string_view bytes);

}  // namespace perfora::fuzz
