#pragma once
// The texts the media and download cells show for a record: its name with or without the extension, its
// play time, its size and an attribute line.
#include <cstdint>
#include <optional>
#include <string>

namespace vexo::VXRecordText {

// The name without its extension when the hide-extension setting is on.
std::string displayName(const std::optional<std::string>& name);
// The name without the text from its last "." of the last path component.
std::string removingExtension(const std::string& name);
// "%02d:%02d:%02d" of the duration text read as seconds, or the localized "UnkownTime" without one.
std::string timeText(const std::optional<std::string>& duration);
// "%@:%-3.2fM" with "FileSize" below 1024 MiB, else "%@:%-3.2fG".
std::string sizeText(std::int64_t bytes);
// "%@:%@" with the localized label and the value, the localized "Loading" for a missing value.
std::string attributeLine(const std::string& labelKey, const std::optional<std::string>& value);

}  // namespace vexo::VXRecordText
