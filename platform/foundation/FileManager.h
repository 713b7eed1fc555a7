#pragma once
// Files and folders of the sandbox: the application folders under the home folder, existence, creation,
// copy, move, removal, listing, attributes, free space, atomic writes and extended attributes.
// Failures answer false / nullopt and fill an optional FileError (errno code and a message).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Date.h"

namespace platform {

struct FileError {
    int code = 0;  // an errno value (ENOENT, EEXIST, ENOTDIR, ...)
    std::string message;
};

struct FileAttributes {
    enum class Type { Regular, Directory, SymbolicLink, Other };
    Type type = Type::Other;
    std::uint64_t size = 0;
    Date modificationDate;
    unsigned permissions = 0;  // the mode's permission bits
};

struct FileSystemAttributes {
    std::uint64_t size = 0;      // bytes in the file system
    std::uint64_t freeSize = 0;  // bytes available to this process
};

class FileManager {
public:
    static std::shared_ptr<FileManager> defaultManager();

    // The application folders, made on first request: <home>/Documents, Library, Library/Caches,
    // Library/Preferences, Library/Application Support and tmp.
    static std::string homeDirectory();
    static std::string documentsDirectory();
    static std::string libraryDirectory();
    static std::string cachesDirectory();
    static std::string preferencesDirectory();
    static std::string applicationSupportDirectory();
    static std::string temporaryDirectory();

    bool fileExistsAtPath(const std::string& path) const;
    bool fileExistsAtPath(const std::string& path, bool* isDirectory) const;

    // Without intermediates the parent must exist. An existing folder counts as success (with
    // intermediates) or EEXIST (without), as the platform does.
    bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                               FileError* error = nullptr);
    // Copies a file or a whole tree; the destination must not exist.
    bool copyItemAtPath(const std::string& source, const std::string& destination,
                        FileError* error = nullptr);
    // Moves (renames, or copies then removes across file systems); the destination must not exist.
    bool moveItemAtPath(const std::string& source, const std::string& destination,
                        FileError* error = nullptr);
    // Removes a file or a whole tree.
    bool removeItemAtPath(const std::string& path, FileError* error = nullptr);

    // Names in a folder (not recursive), sorted.
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path,
                                                                      FileError* error = nullptr) const;
    // Every path below a folder, relative to it ("a", "a/b.txt"), sorted.
    std::optional<std::vector<std::string>> subpathsAtPath(const std::string& path,
                                                           FileError* error = nullptr) const;
    std::optional<FileAttributes> attributesOfItemAtPath(const std::string& path,
                                                         FileError* error = nullptr) const;
    std::optional<FileSystemAttributes> attributesOfFileSystemForPath(const std::string& path,
                                                                      FileError* error = nullptr) const;

    // The whole contents of a file.
    static std::optional<Data> contentsAtPath(const std::string& path, FileError* error = nullptr);
    // Writes a file; atomically means a temporary file in the same folder, flushed, then renamed over the
    // target, so a failure leaves the previous file whole.
    static bool writeToFile(const Data& data, const std::string& path, bool atomically,
                            FileError* error = nullptr);
    bool createFileAtPath(const std::string& path, const Data& contents, FileError* error = nullptr);

    // Extended attributes in the "user." namespace (the prefix is added when missing). Fails with the
    // file system's error (ENOTSUP when it keeps no attributes).
    bool setExtendedAttribute(const std::string& path, const std::string& name, const Data& value,
                              FileError* error = nullptr);
    std::optional<Data> extendedAttribute(const std::string& path, const std::string& name,
                                          FileError* error = nullptr) const;
    bool removeExtendedAttribute(const std::string& path, const std::string& name,
                                 FileError* error = nullptr);

    // The attribute that marks an item as excluded from backups: one byte equal to 1.
    static constexpr const char* kExcludedFromBackupAttribute = "com.apple.MobileBackup";
    bool addSkipBackupAttributeToItemAtPath(const std::string& path, FileError* error = nullptr);
    bool isExcludedFromBackup(const std::string& path) const;
};

}  // namespace platform
