/*
 * Lists and unpacks zip archives on top of minizip. Listing and extracting both open the archive
 * and read its whole central directory into Entry records; listing hands these back. Extraction
 * first holds the records against the refusal rules, and only then walks the directory a second
 * time, building each entry's folders and streaming file data through a temporary file that is
 * renamed into place. The second walk pairs records with minizip's current entry by position
 * alone, so both walks must go in the same order.
 */
#include "platform/base/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace platform {

namespace {

// Compared with the high byte of an entry's version field; only for this host are the upper
// attribute bits read as a Unix mode.
constexpr unsigned long kUnixHost = 3;

// Closes the archive on every return path; unique_ptr skips the call for a null handle.
struct UnzCloser {
    void operator()(void* file) const { unzClose(file); }
};
using UnzHandle = std::unique_ptr<void, UnzCloser>;

// The name split into its parts, "\" taken as a separator too, empty and "." parts dropped.
std::vector<std::string> components(std::string_view name) {
    // "a\.//b" gives "a" and "b". A ".." part is kept, which lets isSafeEntryName refuse it.
    std::vector<std::string> parts;
    std::string current;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!current.empty() && current != ".") parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // No separator follows the last part, so the loop leaves it in current; after a trailing "/"
    // current is empty.
    if (!current.empty() && current != ".") parts.push_back(current);
    return parts;
}

// Appends a record per entry in central directory order. After a failure out may hold the entries
// read so far, so callers drop it.
bool readEntries(unzFile zip, std::vector<ZipArchive::Entry>& out, std::string* error) {
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        // Zip stores the name length in 16 bits, so 65535 bytes at most: any name fits with its
        // terminator.
        char name[65536 + 1];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
            if (error) *error = "damaged zip archive: unreadable entry";
            return false;
        }
        ZipArchive::Entry entry;
        // Taken by length, not up to the first NUL, so a NUL inside the name survives for
        // isSafeEntryName to refuse.
        entry.name.assign(name, info.size_filename < sizeof name ? info.size_filename : 0);
        entry.compressedSize = info.compressed_size;
        entry.size = info.uncompressed_size;
        entry.crc32 = static_cast<std::uint32_t>(info.crc);
        entry.isEncrypted = (info.flag & 1) != 0;
        // A Unix host keeps the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, whose
        // type bits 0xA000 are S_IFLNK.
        std::uint32_t unixMode = static_cast<std::uint32_t>(info.external_fa >> 16);
        bool unixHost = ((info.version >> 8) & 0xFF) == kUnixHost;
        entry.isSymlink = unixHost && (unixMode & S_IFMT) == S_IFLNK;
        // Any one sign is enough: a trailing separator, the Unix type bits, or attribute bit 0x10
        // when the host is not Unix.
        entry.isDirectory =
            (!entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\')) ||
            (unixHost && (unixMode & S_IFMT) == S_IFDIR) || (!unixHost && (info.external_fa & 0x10) != 0);
        entry.compressionMethod = static_cast<std::uint16_t>(info.compression_method);
        out.push_back(std::move(entry));
        status = unzGoToNextFile(zip);
    }
    // Only the end-of-list status proves the walk saw the whole directory.
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        if (error) *error = "damaged zip archive: broken central directory";
        return false;
    }
    return true;
}

UnzHandle openArchive(const std::string& zipPath, std::string* error) {
    UnzHandle zip(unzOpen64(zipPath.c_str()));
    // stat serves only to choose the message: a path it cannot see "cannot open", any other is
    // reported as damaged.
    if (!zip && error) {
        struct stat st {};
        *error = ::stat(zipPath.c_str(), &st) != 0 ? "cannot open zip archive: " + zipPath
                                                   : "damaged zip archive: " + zipPath;
    }
    return zip;
}

// Makes `path` a real folder (not a link to one), creating it when missing.
bool ensureFolder(const std::string& path, std::string* error) {
    struct stat st {};
    // lstat looks at the path itself, so a link to a folder fails the S_ISDIR test and nothing is
    // written through it.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        if (error) *error = "cannot extract: " + path + " exists and is not a folder";
        return false;
    }
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        if (error) *error = "cannot create folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Creates the folders of `parts` (all but the last when `lastIsFile`) under root; returns the full path.
std::optional<std::string> preparePath(const std::string& root, const std::vector<std::string>& parts,
                                       bool lastIsFile, std::string* error) {
    std::string path = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Parents come before children: "a/b/c.txt" under "/out" makes "/out/a", then "/out/a/b",
        // and leaves the file to extractFile.
        path += "/" + parts[i];
        if (lastIsFile && i + 1 == parts.size()) break;
        if (!ensureFolder(path, error)) return std::nullopt;
    }
    return path;
}

// Unpacks minizip's current entry, so the archive must already stand on the one described by
// entry. The target must contain a "/", which preparePath ensures.
bool extractFile(unzFile zip, const ZipArchive::Entry& entry, const std::string& target, std::string* error) {
    struct stat st {};
    // rename cannot put a file over a folder, so this is found out before any data is unpacked.
    if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (error) *error = "cannot extract " + entry.name + ": a folder of that name exists";
        return false;
    }
    std::string folder = target.substr(0, target.rfind('/'));
    // In the target's own folder, because rename works only within one file system. mkstemp
    // overwrites the X's, so temp then holds the real name.
    std::string temp = folder + "/.zip-part-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        if (error) *error = "cannot write in " + folder + ": " + std::strerror(errno);
        return false;
    }
    // Only for use while fd is open, since it closes it.
    auto fail = [&](const std::string& message) {
        ::close(fd);
        ::unlink(temp.c_str());
        if (error) *error = message;
        return false;
    };
    if (unzOpenCurrentFile(zip) != UNZ_OK) return fail("damaged zip archive: cannot read " + entry.name);
    std::uint64_t total = 0;
    char buffer[64 * 1024];
    while (true) {
        int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n < 0) {
            unzCloseCurrentFile(zip);
            return fail("damaged zip archive: bad data in " + entry.name);
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        // Checked before the write, so the temporary file never grows past the recorded size,
        // however much the data inflates to.
        if (total > entry.size) {
            unzCloseCurrentFile(zip);
            return fail("damaged zip archive: " + entry.name + " is longer than recorded");
        }
        // write may take fewer bytes than asked, so the rest is offered again.
        for (int written = 0; written < n;) {
            ssize_t w = ::write(fd, buffer + written, static_cast<std::size_t>(n - written));
            if (w < 0) {
                if (errno == EINTR) continue;
                unzCloseCurrentFile(zip);
                return fail("cannot write " + target + ": " + std::strerror(errno));
            }
            written += static_cast<int>(w);
        }
    }
    // minizip compares the checksum on closing, once the data has been read to its end.
    int closed = unzCloseCurrentFile(zip);
    if (closed == UNZ_CRCERROR) return fail("damaged zip archive: checksum mismatch in " + entry.name);
    if (closed != UNZ_OK || total != entry.size)
        return fail("damaged zip archive: " + entry.name + " is incomplete");
    ::fchmod(fd, 0644);
    // fd is used up even when close fails, so fail, which would close it again, no longer applies
    // from here on.
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        if (error) *error = "cannot write " + target + ": " + std::strerror(errno);
        return false;
    }
    // rename replaces a file or a symbolic link at the target itself; it never follows the link.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        int e = errno;
        ::unlink(temp.c_str());
        if (error) *error = "cannot write " + target + ": " + std::strerror(e);
        return false;
    }
    return true;
}

}  // namespace

bool ZipArchive::isSafeEntryName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    // A drive letter ("C:\x", "C:x") is absolute somewhere.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        return false;
    }
    // Any ".." is refused, even in "a/../b", which would resolve inside. "./" has no parts left
    // and is refused too.
    auto parts = components(name);
    if (parts.empty()) return false;
    for (const auto& part : parts) {
        if (part == "..") return false;
    }
    return true;
}

std::optional<std::vector<ZipArchive::Entry>> ZipArchive::entries(const std::string& zipPath,
                                                                  std::string* error) {
    UnzHandle zip = openArchive(zipPath, error);
    if (!zip) return std::nullopt;
    std::vector<Entry> list;
    if (!readEntries(zip.get(), list, error)) return std::nullopt;
    return list;
}

bool ZipArchive::extractAll(const std::string& zipPath, const std::string& destination, std::string* error) {
    UnzHandle zip = openArchive(zipPath, error);
    if (!zip) return false;
    std::vector<Entry> list;
    if (!readEntries(zip.get(), list, error)) return false;

    for (const Entry& entry : list) {
        // The first matching rule gives the reason, so a link with a bad name is reported for its
        // name.
        const char* refusal = nullptr;
        if (!isSafeEntryName(entry.name))
            refusal = "its name leaves the destination folder";
        else if (entry.isSymlink)
            refusal = "it is a symbolic link";
        else if (entry.isEncrypted)
            refusal = "it is encrypted";
        else if (entry.compressionMethod != 0 && entry.compressionMethod != Z_DEFLATED) {
            refusal = "its compression method is not supported";
        }
        if (refusal) {
            if (error) *error = "refused zip entry \"" + entry.name + "\": " + refusal;
            return false;
        }
    }

    // "/tmp/out//" becomes "/tmp/out"; the size test keeps "/" itself from becoming empty.
    std::string root = destination;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::error_code failure;
    // create_directories also returns false when the folder already exists, so only false together
    // with an error code is a failure.
    if (root.empty() || (!std::filesystem::create_directories(root, failure) && failure)) {
        if (error) *error = "cannot create folder " + destination + (failure ? ": " + failure.message() : "");
        return false;
    }

    int status = unzGoToFirstFile(zip.get());
    for (const Entry& entry : list) {
        if (status != UNZ_OK) {
            if (error) *error = "damaged zip archive: broken central directory";
            return false;
        }
        auto parts = components(entry.name);
        auto target = preparePath(root, parts, !entry.isDirectory, error);
        if (!target) return false;
        if (!entry.isDirectory && !extractFile(zip.get(), entry, *target, error)) return false;
        // The status is looked at only if another record follows, so reaching the end of the list
        // after the last one is no error.
        status = unzGoToNextFile(zip.get());
    }
    return true;
}

}  // namespace platform
