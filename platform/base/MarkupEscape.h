#pragma once
// Escaping text for HTML and XML.
#include <string>
#include <string_view>

namespace platform {

// The text with & < > " ' replaced by character references, so that it stands for itself in element
// content and in quoted attribute values.
std::string escapeMarkup(std::string_view text);

}  // namespace platform
