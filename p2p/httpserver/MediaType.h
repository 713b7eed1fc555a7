#pragma once

#include <string>

// The Content-Type a file's kind calls for, by the extension of its name (any case); names without a
// known media extension are "application/octet-stream".
const char* MediaContentType(const std::string& name);
