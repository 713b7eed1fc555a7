#pragma once
// Colours from "RRGGBB" texts (with or without "#"), and one of six fixed colours at random.
#include <optional>
#include <string_view>

#include "platform/ui/Color.h"

namespace browser::ColorHex {

// nullopt for five characters or fewer, or when the text without "#" is not six characters; a pair that
// is not hexadecimal counts 0.
std::optional<platform::Color> colorForHex(std::string_view text);
std::optional<platform::Color> colorForRandom();

}  // namespace browser::ColorHex
