/*
 * Serves article lists and pictures over loopback HTTP for tests of a reader client. Two list
 * paths lead to answer(), which pages through the channel table and writes JSON, and two picture
 * paths lead to picture(), which makes its bytes from the address alone. entryJSON() ends picture
 * addresses in suffixes that pictureSize() maps to dimensions, so the sizes written in both places
 * have to change together. _mutex guards the channels, the fault and the delay; picture() reads
 * none of these and takes no lock.
 */
#include "tests/fakes/FakeReaderServer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace fakes {

// The handlers capture this. _http is the last member declared and so the first destroyed, while
// the lock and the channel table they use still exist.
FakeReaderServer::FakeReaderServer() {
    auto handler = [this](const HTTPRequest& request) { return answer(request); };
    _http.route("/reader/contentlist", handler);
    _http.route("/weibo/weibolist", handler);
    auto pictures = [this](const HTTPRequest& request) { return picture(request); };
    _http.route("/pic/", pictures);
    _http.route("/dr/", pictures);
}

namespace {

// Highest byte first, as PNG requires: 800 (0x320) becomes 00 00 03 20.
void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// The length field counts the data alone, while the CRC covers the type and the data, which is why
// the two are joined first. An empty chunk such as IEND still gets its length of 0 and a CRC.
void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    appendBigEndian(out, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// The size of a picture by its name's suffix; nullopt for names the server has no picture for.
std::optional<std::pair<int, int>> pictureSize(const std::string& path) {
    // Six characters leave room for the suffix letter in front of ".jpg" and keep the index below
    // in range. Only that letter counts: "/pic/news/12-b.jpg" is 90 x 60 whatever the channel or
    // id.
    if (path.size() < 6 || path.compare(path.size() - 4, 4, ".jpg") != 0) return std::nullopt;
    switch (path[path.size() - 5]) {
        case 'a':
            return std::pair{800, 600};
        case 'b':
            return std::pair{90, 60};
        case 'c':
            return std::pair{400, 300};
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string FakeReaderServer::solidPNG(int width, int height, std::uint32_t rgb) {
    std::string rows;
    // One filter byte plus three bytes per pixel in every row: 90 x 60 takes 60 * 271 = 16260
    // bytes.
    rows.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        rows += '\0';  // no filter
        for (int x = 0; x < width; ++x) {
            rows += static_cast<char>((rgb >> 16) & 0xff);
            rows += static_cast<char>((rgb >> 8) & 0xff);
            rows += static_cast<char>(rgb & 0xff);
        }
    }
    // compressBound gives the worst-case size. compress reads packedSize as the buffer's capacity
    // and overwrites it with the length used, so the resize afterwards keeps unused zero bytes out
    // of IDAT.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
             static_cast<uLong>(rows.size()));
    packed.resize(packedSize);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    // The explicit length is needed because the text holds zero bytes, at which a plain C string
    // would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

// A "/dr/" address is first reduced to the original's path plus a size limit, then both kinds go
// through the same checks: GIF, the fixed names, and last the size suffix.
HTTPResponse FakeReaderServer::picture(const HTTPRequest& request) {
    std::string path = request.path;
    int maxWidth = 0, maxHeight = 0;
    if (path.rfind("/dr/", 0) == 0) {
        // "/dr/W_H_Q/" then the original's address.
        const std::size_t end = path.find('/', 4);
        if (end == std::string::npos) return HTTPResponse::text(404, "not found");
        const std::string spec = path.substr(4, end - 4);
        // For "200_150_80" this reads 200 and 150; what follows the second number has no effect.
        if (std::sscanf(spec.c_str(), "%d_%d_", &maxWidth, &maxHeight) != 2 || maxWidth <= 0 || maxHeight <= 0)
            return HTTPResponse::text(404, "not found");
        path = path.substr(end + 1);
        // Dropping the scheme and host leaves the same "/pic/..." path as a direct request, so the
        // scaled picture hashes to the same colour as its original.
        if (const std::size_t pic = path.find("/pic/"); pic != std::string::npos) path = path.substr(pic);
    }
    // Returned before the limit is applied, so a GIF keeps its size under "/dr/" too.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".gif") == 0) {
        // A 2 × 1 GIF: one white and one black pixel.
        static constexpr char kGif[] =
            "GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x01\x00"
            "\x00\x02\x02\x44\x0a\x00;";
        return HTTPResponse::text(200, std::string(kGif, sizeof kGif - 1), "image/gif");
    }
    if (path == "/pic/bad.jpg") return HTTPResponse::text(200, "these bytes are no picture", "image/jpeg");
    if (path == "/pic/empty.jpg") return HTTPResponse::text(200, "", "image/jpeg");
    auto size = pictureSize(path == "/pic/slow.jpg" ? "/pic/slow-c.jpg" : path);
    if (!size) return HTTPResponse::text(404, "not found");
    auto [width, height] = *size;
    // maxWidth is 0 unless the request came through "/dr/". Pictures are only ever shrunk: 800 x
    // 600 within 200 x 200 scales by 0.25 to 200 x 150. The lower bound of 1 keeps a very flat or
    // narrow result from losing a side.
    if (maxWidth > 0 && (width > maxWidth || height > maxHeight)) {
        const double scale = std::min(static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height);
        width = std::max(1, static_cast<int>(width * scale));
        height = std::max(1, static_cast<int>(height * scale));
    }
    // One colour per original address, never white or black.
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string>()(path));
    // Each colour byte is 0x40 plus at most 0x7f, so it stays within 0x40 to 0xbf and never
    // carries into its neighbour.
    const std::uint32_t rgb = 0x404040 + (hash & 0x7f7f7f);
    HTTPResponse reply = HTTPResponse::text(200, solidPNG(width, height, rgb), "image/png");
    if (path == "/pic/slow.jpg") reply.delay = 2;
    return reply;
}

// Adding a key again replaces its count and newest id.
void FakeReaderServer::addChannel(const std::string& key, int count, std::int64_t newestId) {
    std::lock_guard lock(_mutex);
    _channels[key] = {count, newestId};
}

void FakeReaderServer::setFault(Fault fault) {
    std::lock_guard lock(_mutex);
    _fault = fault;
}

void FakeReaderServer::setDelay(double seconds) {
    std::lock_guard lock(_mutex);
    _delay = seconds;
}

// The index alone decides the pattern, so tests can predict an entry: pictures repeat every 4
// articles, titles are null at 5, 12, 19 and so on, and each article is 600 seconds older than the
// one before.
std::string FakeReaderServer::entryJSON(const std::string& channel, std::int64_t id, int index,
                                        const std::string& pictureBase) {
    // Pictures in turn: a large one, a placeholder and a small one, none, a medium one.
    const std::string base = pictureBase + "/pic/" + channel + "/" + std::to_string(id);
    std::string images, tags;
    switch (index % 4) {
        case 0:
            images = base + "-a.jpg||size:800*600";
            tags = "<img src=\"" + base + "-a.jpg\">";
            break;
        case 1:
            images = "*;" + base + "-b.jpg||size:90*60";
            tags = "<img src=\"*\"><img src=\"" + base + "-b.jpg\">";
            break;
        case 2:
            break;
        default:
            images = base + "-c.jpg||size:400*300";
            tags = "<img src=\"" + base + "-c.jpg\">";
    }
    const std::string title =
        index % 7 == 5 ? "null" : "\"Article " + std::to_string(index) + " of " + channel + "\"";
    return "{\"contentid\":" + std::to_string(id) +
           ",\"pubdate\":" + std::to_string(1700000000 - index * 600) + ",\"title\":" + title +
           ",\"description\":\"<p>Text " + std::to_string(index) + "</p>" +
           [&] {
               std::string escaped;
               // The tags end up inside a JSON string, so their quotes need a backslash.
               for (char c : tags) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
               return escaped;
           }() +
           "\",\"link\":\"http://127.0.0.1/a/" + std::to_string(id) +
           "\",\"author\":\"Source\",\"logo\":\"\"," + "\"imagesOru\":\"" + images + "\"}";
}

HTTPResponse FakeReaderServer::answer(const HTTPRequest& request) {
    std::lock_guard lock(_mutex);
    HTTPResponse response = HTTPResponse::text(200, "", "application/json; charset=utf-8");
    // Set before the faults are handled, so broken replies wait as well.
    response.delay = _delay;
    // These three faults replace the whole body; the remaining ones change only the "response"
    // field further down and keep the entries.
    switch (_fault) {
        case Fault::InvalidUtf8:
            response.body = "{\"response\":1,\"channel\":\"\xff\xfe\"}";
            return response;
        case Fault::JsonArray:
            response.body = "[1,2,3]";
            return response;
        case Fault::NotJson:
            response.body = "<html>busy</html>";
            return response;
        default:
            break;
    }
    const std::string channel = request.queryValue("channel").value_or("");
    const std::int64_t from = std::strtoll(request.queryValue("from").value_or("0").c_str(), nullptr, 10);
    int count = std::atoi(request.queryValue("pn").value_or("20").c_str());
    // A "pn" that is zero, negative or not a number falls back to 20.
    if (count < 1) count = 20;
    std::string entries;
    if (auto it = _channels.find(channel); it != _channels.end()) {
        const auto [total, newest] = it->second;
        int added = 0;
        // With 5 articles from id 100, from=98 and pn=2, ids 100 and 99 are skipped and 98 and 97
        // are sent. The index passed on is the position in the channel, not in the page, so an
        // article looks the same on whichever page it appears.
        for (int i = 0; i < total && added < count; ++i) {
            const std::int64_t id = newest - i;
            if (from > 0 && id > from) continue;
            if (added++) entries += ",";
            entries += entryJSON(channel, id, i, _http.baseURL());
        }
    }
    std::string code = "1";
    switch (_fault) {
        case Fault::ResponseZero:
            code = "0";
            break;
        case Fault::ResponseSeven:
            code = "7";
            break;
        case Fault::ResponseStringOne:
            code = "\"1\"";
            break;
        default:
            break;
    }
    response.body = "{" + (_fault == Fault::ResponseMissing ? std::string() : "\"response\":" + code + ",") +
                    "\"channel\":\"" + channel + "\",\"entry\":[" + entries + "]}";
    return response;
}

}  // namespace fakes
