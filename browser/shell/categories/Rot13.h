#pragma once
// ROT13: every ASCII letter moved 13 places round its alphabet.
#include <string>
#include <string_view>

namespace browser::Rot13 {

std::string rot13(std::string_view text);

}  // namespace browser::Rot13
