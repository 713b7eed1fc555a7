#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/foundation/Home.h"
#include "platform/foundation/Singletons.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

bool report(FileError* error, int code, const std::string& path, const std::string& what = {}) {
    if (error) {
        error->code = code;
        error->message = path + ": " + (what.empty() ? std::strerror(code) : what);
    }
    return false;
}

bool report(FileError* error, const std::error_code& ec, const std::string& path) {
    return report(error, ec.value() ? ec.value() : EIO, path, ec.message());
}

std::string folder(const std::string& relative) {
    fs::path path = fs::path(platform::homeDirectory()) / relative;
    std::error_code ec;
    fs::create_directories(path, ec);
    return path.string();
}

bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string attributeName(const std::string& name) {
    return name.rfind("user.", 0) == 0 ? name : "user." + name;
}

bool writeAll(int fd, const Data& data) {
    const std::uint8_t* p = data.bytes();
    std::size_t left = data.length();
    while (left > 0) {
        ssize_t written = ::write(fd, p, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::shared_ptr<FileManager> FileManager::defaultManager() { return Singletons::get<FileManager>(); }

std::string FileManager::homeDirectory() { return platform::homeDirectory(); }
std::string FileManager::documentsDirectory() { return folder("Documents"); }
std::string FileManager::libraryDirectory() { return folder("Library"); }
std::string FileManager::cachesDirectory() { return folder("Library/Caches"); }
std::string FileManager::preferencesDirectory() { return folder("Library/Preferences"); }
std::string FileManager::applicationSupportDirectory() { return folder("Library/Application Support"); }
std::string FileManager::temporaryDirectory() { return folder("tmp"); }

bool FileManager::fileExistsAtPath(const std::string& path) const { return fileExistsAtPath(path, nullptr); }

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
    struct stat info;
    // Like the platform, a symbolic link answers for what it points to.
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        if (isDirectory) *isDirectory = false;
        return false;
    }
    if (isDirectory) *isDirectory = S_ISDIR(info.st_mode);
    return true;
}

bool FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                        FileError* error) {
    if (path.empty()) return report(error, ENOENT, path);
    if (!withIntermediateDirectories) {
        if (::mkdir(path.c_str(), 0755) != 0) return report(error, errno, path);
        return true;
    }
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return report(error, ec, path);
    if (!fs::is_directory(path, ec)) return report(error, ENOTDIR, path);
    return true;
}

bool FileManager::copyItemAtPath(const std::string& source, const std::string& destination,
                                 FileError* error) {
    if (!exists(source)) return report(error, ENOENT, source);
    if (exists(destination)) return report(error, EEXIST, destination);
    std::error_code ec;
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // Leave nothing half-copied behind.
        std::error_code ignored;
        fs::remove_all(destination, ignored);
        return report(error, ec, destination);
    }
    return true;
}

bool FileManager::moveItemAtPath(const std::string& source, const std::string& destination,
                                 FileError* error) {
    if (!exists(source)) return report(error, ENOENT, source);
    if (exists(destination)) return report(error, EEXIST, destination);
    if (::rename(source.c_str(), destination.c_str()) == 0) return true;
    if (errno != EXDEV) return report(error, errno, source);
    if (!copyItemAtPath(source, destination, error)) return false;
    return removeItemAtPath(source, error);
}

bool FileManager::removeItemAtPath(const std::string& path, FileError* error) {
    if (path.empty() || !exists(path)) return report(error, ENOENT, path);
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return report(error, ec, path);
    return true;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectoryAtPath(const std::string& path,
                                                                               FileError* error) const {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) {
        report(error, ec, path);
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<std::string>> FileManager::subpathsAtPath(const std::string& path,
                                                                    FileError* error) const {
    std::error_code ec;
    std::vector<std::string> paths;
    fs::path base(path);
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        paths.push_back(it->path().lexically_relative(base).string());
    if (ec) {
        report(error, ec, path);
        return std::nullopt;
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::optional<FileAttributes> FileManager::attributesOfItemAtPath(const std::string& path,
                                                                  FileError* error) const {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        report(error, errno, path);
        return std::nullopt;
    }
    FileAttributes attributes;
    if (S_ISREG(info.st_mode)) {
        attributes.type = FileAttributes::Type::Regular;
    } else if (S_ISDIR(info.st_mode)) {
        attributes.type = FileAttributes::Type::Directory;
    } else if (S_ISLNK(info.st_mode)) {
        attributes.type = FileAttributes::Type::SymbolicLink;
    }
    attributes.size = static_cast<std::uint64_t>(info.st_size);
    attributes.modificationDate =
        Date(static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
    attributes.permissions = info.st_mode & 07777;
    return attributes;
}

std::optional<FileSystemAttributes> FileManager::attributesOfFileSystemForPath(const std::string& path,
                                                                               FileError* error) const {
    struct statvfs info;
    if (::statvfs(path.c_str(), &info) != 0) {
        report(error, errno, path);
        return std::nullopt;
    }
    FileSystemAttributes attributes;
    attributes.size = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
    attributes.freeSize = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return attributes;
}

std::optional<Data> FileManager::contentsAtPath(const std::string& path, FileError* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        report(error, errno, path);
        return std::nullopt;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        report(error, code, path);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            report(error, code, path);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return Data(std::move(bytes));
}

bool FileManager::writeToFile(const Data& data, const std::string& path, bool atomically, FileError* error) {
    if (path.empty()) return report(error, ENOENT, path);
    if (!atomically) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return report(error, errno, path);
        bool ok = writeAll(fd, data);
        int code = errno;
        if (::close(fd) != 0 && ok) ok = false, code = errno;
        return ok || report(error, code, path);
    }
    fs::path target(path);
    fs::path parent = target.parent_path();
    std::string pattern = (parent / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return report(error, errno, path);
    bool ok = ::fchmod(fd, 0644) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    int code = errno;
    if (::close(fd) != 0 && ok) ok = false, code = errno;
    if (ok && ::rename(name.data(), path.c_str()) != 0) ok = false, code = errno;
    if (!ok) {
        ::unlink(name.data());
        return report(error, code, path);
    }
    return true;
}

bool FileManager::createFileAtPath(const std::string& path, const Data& contents, FileError* error) {
    return writeToFile(contents, path, true, error);
}

bool FileManager::setExtendedAttribute(const std::string& path, const std::string& name, const Data& value,
                                       FileError* error) {
    if (::setxattr(path.c_str(), attributeName(name).c_str(), value.bytes(), value.length(), 0) != 0)
        return report(error, errno, path);
    return true;
}

std::optional<Data> FileManager::extendedAttribute(const std::string& path, const std::string& name,
                                                   FileError* error) const {
    std::string full = attributeName(name);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t size = ::getxattr(path.c_str(), full.c_str(), nullptr, 0);
        if (size < 0) break;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        ssize_t got = ::getxattr(path.c_str(), full.c_str(), bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return Data(std::move(bytes));
        }
        if (errno != ERANGE) break;  // the attribute grew between the two calls: ask again
    }
    report(error, errno, path);
    return std::nullopt;
}

bool FileManager::removeExtendedAttribute(const std::string& path, const std::string& name,
                                          FileError* error) {
    if (::removexattr(path.c_str(), attributeName(name).c_str()) != 0) return report(error, errno, path);
    return true;
}

bool FileManager::addSkipBackupAttributeToItemAtPath(const std::string& path, FileError* error) {
    const std::uint8_t one = 1;
    return setExtendedAttribute(path, kExcludedFromBackupAttribute, Data(&one, 1), error);
}

bool FileManager::isExcludedFromBackup(const std::string& path) const {
    std::optional<Data> value = extendedAttribute(path, kExcludedFromBackupAttribute);
    return value && value->length() == 1 && value->bytes()[0] == 1;
}

}  // namespace platform
