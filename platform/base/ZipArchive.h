#pragma once
// Reading zip archives through minizip: list the entries, extract them all into a folder. Extraction
// refuses the whole archive, before writing anything, when an entry could land outside the folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ZipArchive {
public:
    struct Entry {
        std::string name;  // as stored, "/"-separated; folders end with "/"
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        std::uint32_t crc32 = 0;
        std::uint16_t compressionMethod = 0;  // 0 stored, 8 deflated; no other is extracted
        bool isDirectory = false;
        bool isSymlink = false;
        bool isEncrypted = false;
    };

    // The entries in archive order; nullopt (with an error text when asked) when the file cannot be read
    // as a zip archive.
    static std::optional<std::vector<Entry>> entries(const std::string& zipPath,
                                                     std::string* error = nullptr);

    // Extracts every entry under `destination`, creating it and any sub-folders. Refused before anything
    // is written: names that are absolute or climb out with "..", symbolic links, encrypted entries and
    // unknown compression methods. A damaged entry (bad data, wrong checksum) stops the extraction with an
    // error; it is never left half-written, and files extracted before it stay. Existing files are
    // replaced.
    static bool extractAll(const std::string& zipPath, const std::string& destination,
                           std::string* error = nullptr);

    // Whether an entry name stays inside the folder it is extracted into.
    static bool isSafeEntryName(std::string_view name);
};

}  // namespace platform
