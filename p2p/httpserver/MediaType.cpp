/*
 * Finds the MIME type for a file name by taking the text after its last dot and searching a fixed
 * table from front to back, ignoring case. A name with no extension, or with one the table lacks,
 * gets the generic binary type, so the result is never null. Results point to string literals and
 * are not to be freed.
 */
#include "p2p/httpserver/MediaType.h"

#include <strings.h>

namespace {

struct Kind {
    const char* extension;
    const char* type;
};

constexpr Kind kKinds[] = {
    {"mp4", "video/mp4"},        {"m4v", "video/mp4"},         {"f4v", "video/mp4"},
    {"mov", "video/quicktime"},  {"ts", "video/mp2t"},         {"m2ts", "video/mp2t"},
    {"flv", "video/x-flv"},      {"hlv", "video/x-flv"},       {"mkv", "video/x-matroska"},
    {"webm", "video/webm"},      {"avi", "video/x-msvideo"},   {"wmv", "video/x-ms-wmv"},
    {"asf", "video/x-ms-asf"},   {"mpg", "video/mpeg"},        {"mpeg", "video/mpeg"},
    {"3gp", "video/3gpp"},       {"ogv", "video/ogg"},         {"rm", "application/vnd.rn-realmedia"},
    {"rmvb", "application/vnd.rn-realmedia-vbr"},              {"m3u8", "application/vnd.apple.mpegurl"},
    {"mp3", "audio/mpeg"},       {"m4a", "audio/mp4"},         {"aac", "audio/aac"},
    {"wma", "audio/x-ms-wma"},   {"wav", "audio/wav"},         {"flac", "audio/flac"},
    {"ogg", "audio/ogg"},        {"oga", "audio/ogg"},         {"opus", "audio/ogg"},
};

}  // namespace

const char* MediaContentType(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a folder: "/v1.2/movie" has its dot at 3 and its
    // slash at 5, so it counts as having no extension.
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot)) return "application/octet-stream";
    const char* extension = name.c_str() + dot + 1;
    for (const Kind& kind : kKinds) {
        if (strcasecmp(extension, kind.extension) == 0) return kind.type;
    }
    return "application/octet-stream";
}
