#pragma once
// Standard Base64 ("=" padding, no line breaks) and a lenient decoder that skips white space and "=".
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Data.h"

namespace browser::Base64 {

std::string base64Encoding(const platform::Data& data);
// nullopt for a character outside the alphabet (other than white space and "="), a text that is not
// ASCII, or a final group of one character.
std::optional<platform::Data> dataWithBase64EncodedString(std::string_view text);

}  // namespace browser::Base64
