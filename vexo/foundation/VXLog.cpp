/*
 * Formats the component's debug, warning and error messages and writes them to the standard
 * streams. The three writers shorten the source path through fileName and receive the finished
 * text as a pointer, where null means that no format was given. Warnings and errors then log a
 * complaint through the platform log instead, while debug output prints the position alone.
 */
#include "vexo/foundation/VXLog.h"

#include <cstdio>
#include <cstring>

#include "platform/base/Log.h"

namespace vexo {

namespace {

constexpr std::size_t kFileNameBufferSize = 128;

std::string fileName(const char* path) {
    char buffer[kFileNameBufferSize] = {};
    // Passing one byte less than the buffer leaves at most 126 characters of the name, since the
    // last byte of the given size holds the terminator. A null path becomes an empty name.
    const char* name = VXFileNameFromPath(buffer, sizeof(buffer) - 1, path ? path : "");
    return name ? std::string(name) : std::string();
}

// Writes the bytes as they are, so a percent sign in a message is not read as a format.
void print(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

void missingFormat() {
    platform::log::write(kVXLogSubsystem, platform::log::Level::Error,
                         " !!!!!!!!!!!!!!!!!!!!!!!!! errror !!!!!!!!!!!!!!!!!!!!!!\n in_format is NULL ");
}

}  // namespace

// Copies the part after the last slash, or the whole path if there is none, cut to fit size
// including the terminator. With size 4, "a/name.c" gives "nam". Null pointers or a zero size are
// logged and give null.
char* VXFileNameFromPath(char* buffer, std::size_t size, const char* path) {
    if (!buffer || !path || size == 0) {
        platform::log::write(kVXLogSubsystem, platform::log::Level::Error,
                             platform::stringWithFormat("parameter error:out_pszFileName:%p, in_pszFilePath:%p",
                                                        static_cast<const void*>(buffer),
                                                        static_cast<const void*>(path)));
        return nullptr;
    }
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const std::size_t length = std::strlen(name);
    const std::size_t copy = length < size ? length : size;
    std::memcpy(buffer, name, copy);
    // Ends a name shorter than the buffer; the line after it ends one that was cut.
    if (copy < size) buffer[copy] = '\0';
    buffer[size - 1] = '\0';
    return buffer;
}

namespace detail {

void writeDebug(const char* file, int line, const char* function, const std::string* text) {
    const std::string where =
        platform::stringWithFormat("%s:%d, [%s]", fileName(file), line, function ? function : "");
    const std::string message = text ? where + " " + *text + "\n" : where + "\n";
    print(stdout, " " + message);
}

void writeWarning(const char* file, int line, const std::string* text) {
    if (!text) {
        missingFormat();
        return;
    }
    const std::string message = platform::stringWithFormat("%s:%d, ", fileName(file), line) + *text + "\n";
    print(stdout, " ***********************  warning *******************\n\n\n" + message +
                      " \n\n\n***********************  end of warning *******************\n");
}

// The error number arrives as an argument because the formatting and printing here could change
// errno before its text is looked up.
void writeError(const char* file, int line, const char* function, const std::string* text, int savedErrno) {
    if (!text) {
        missingFormat();
        return;
    }
    const std::string message =
        platform::stringWithFormat("%s:%d, [%s] ", fileName(file), line, function ? function : "") + *text +
        ", error:";
    // Only the banners go to stdout; the message itself goes to stderr, so capturing one stream
    // yields just that part.
    print(stdout, " !!!!!!!!!!!!!!!!!!!!!!!!!  errror !!!!!!!!!!!!!!!!!!!!!!\n\n\n");
    // As the system's error printer does: the text, ": " and the text of the error number.
    print(stderr, message + ": " + std::strerror(savedErrno) + "\n");
    print(stdout, "\n\n\n!!!!!!!!!!!!!!!!!!!!!!!!! end of errror !!!!!!!!!!!!!!!!!!!!!!\n");
}

}  // namespace detail

}  // namespace vexo
