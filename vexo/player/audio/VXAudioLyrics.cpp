/*
 * Turns a song's artist and title into lyric lines through two chained transfers that share one
 * connection slot. setUrl reads the tags, setAudioFile builds the query, and the finished callback
 * stores the candidates, then starts the text transfer through requestLyricForIndex if an index is
 * waiting. _urlConnType tells that callback which answer it holds; _bLoadingFinished decides
 * whether a request is stored or acted on at once. A search that finds candidates is not
 * announced: the delegate hears only of a text, an empty list or a failure.
 */
#include "vexo/player/audio/VXAudioLyrics.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstdio>

#include "platform/base/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioFile.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/netmodule/VXLinkFormat.h"

namespace vexo {

namespace {

constexpr uint32_t kLogArea = 0x200000;

// Escapes every byte, plain letters included: "A&b" gives "%41%26%62", so an "&" in a title cannot
// split the query. The unsigned loop variable matters, as a negative char would print more than
// two hex digits.
std::string percentBytes(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
    }
    return out;
}

// xmlGetProp returns an allocated copy, so it is freed here once the text is copied. A missing
// attribute reads as an empty string.
std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool isWebURL(const std::string& text) {
    auto url = platform::URL::URLWithString(text);
    if (!url) return false;
    std::string scheme = url->scheme();
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (scheme == "http" || scheme == "https") && !url->host().empty();
}

}  // namespace

VXAudioLyrics::VXAudioLyrics() : _parse(VXLyricParse::create()) {}

std::shared_ptr<VXAudioLyrics> VXAudioLyrics::audioLyricWithUrl(const std::optional<platform::URL>&) {
    return create();
}

std::string VXAudioLyrics::queryValue(const std::string& value) {
    if (value.empty()) return value;
    if (StringNet::isBaseUrlAddres(value)) return value;
    if (auto gb2312 = StringCodeConvert::urlContainChineseWord(value)) return *gb2312;
    // GB 18030 holds every character and keeps the GB 2312 bytes of those GB 2312 has.
    if (auto gb18030 =
            platform::TextEncoding::fromUTF8(value, "GB18030", platform::TextEncoding::Mode::Lossy))
        return percentBytes(*gb18030);
    return {};
}

void VXAudioLyrics::setUrl(const platform::URL& fileURL) {
    std::string artist, title;
    if (auto info = platform::AudioFile::infoDictionary(fileURL.absoluteString())) {
        if (const auto* value = info->find(platform::kAFInfoDictionary_Artist); value && value->isString())
            artist = value->stringValue();
        if (const auto* value = info->find(platform::kAFInfoDictionary_Title); value && value->isString())
            title = value->stringValue();
    }
    // Without a title tag the file name stands in, extension included: ".../Music/song.mp3"
    // searches for "song.mp3". The artist may stay empty.
    if (title.empty()) {
        const std::string& text = fileURL.absoluteString();
        title = text.substr(text.rfind('/') == std::string::npos ? 0 : text.rfind('/') + 1);
    }
    setAudioFile(artist, title);
}

std::string VXAudioLyrics::lyricServerURL() {
    return platform::UserDefaults::standardUserDefaults()->stringForKey(kLyricServerURLKey).value_or(
        kDefaultLyricServerURL);
}

void VXAudioLyrics::setAudioFile(const std::string& artist, const std::string& title) {
    // Cleared before the transfer starts, so that an index requested during the search is kept
    // until the candidates are there.
    _bLoadingFinished = false;
    _urlConnType = 1;
    std::string server = lyricServerURL();
    while (!server.empty() && server.back() == '/') server.pop_back();
    std::optional<platform::URL> url;
    if (isWebURL(server))
        url = platform::URL::URLWithString(server + "/?ar=" + queryValue(artist) + "&ti=" + queryValue(title));
    // This failure reaches the delegate before setUrl returns, so a caller must be ready for the
    // answer before it calls.
    if (!url) {
        VXLOG(kLogArea, "no lyric server\n");
        fail();
        return;
    }
    startTransfer(*url, 1);
}

// One transfer runs at a time. The old connection loses its delegate before it is cancelled, so it
// cannot report into the new transfer. The type is set before the download starts, because the
// callback reads it. shared_from_this needs the object to be owned by a shared_ptr, as create()
// arranges.
void VXAudioLyrics::startTransfer(const platform::URL& url, int32_t type) {
    if (_urlConnection) {
        _urlConnection->setDelegate({});
        _urlConnection->cancel();
    }
    _urlConnType = type;
    _urlConnection = VXAsynURLConnection::asynURLConnectionWithUrl(url);
    _urlConnection->setDelegate(std::static_pointer_cast<VXAsynURLConnectionDelegate>(shared_from_this()));
    _urlConnection->startDownload();
}

void VXAudioLyrics::requestLyricForIndex(int32_t index) {
    // Only the last index asked for during a search is kept.
    if (!_bLoadingFinished) {
        _currentLyricIndex = index;
        return;
    }
    // The waiting index is used up here; otherwise the finished callback would ask for the same
    // candidate again after its text arrived.
    _currentLyricIndex = kVXLyricNotFound;
    // The unsigned cast lets one comparison reject negative indexes too: -1 becomes 4294967295.
    // The delegate is not told.
    if (static_cast<uint32_t>(index) >= _lyricsItems.size()) return;
    const std::string& link = _lyricsItems[static_cast<std::size_t>(index)].url;
    // The server's answer names what is fetched: only web addresses are.
    if (!isWebURL(link)) {
        VXLOG(kLogArea, "refused lyric url:%@\n", link);
        fail();
        return;
    }
    startTransfer(*platform::URL::URLWithString(link), 2);
}

void VXAudioLyrics::cancelDownload() {
    if (!_urlConnection) return;
    // Detaching comes first, so that cancelling cannot lead to a delegate call. The flags and the
    // candidates keep their values.
    _urlConnection->setDelegate({});
    _urlConnection->cancel();
}

// Ends either kind of transfer. With the flag set, later requests are checked against the
// candidates at hand and no longer wait.
void VXAudioLyrics::fail() {
    _bLoadingFinished = true;
    if (auto d = delegate()) d->audioLyricRequestLyricForIndexSuccess(*this, false);
}

std::vector<VXLyricItem> VXAudioLyrics::itemsFromSearchAnswer(const platform::Data& body) {
    std::vector<VXLyricItem> items;
    auto xml = DataVXCategory::dataWithGBEncodedXMLData(body);
    if (!xml || xml->empty()) return items;
    // NONET keeps the parser from loading anything over the network, and the other two options
    // silence its messages. A document that cannot be parsed gives no candidates.
    xmlDoc* doc = xmlReadMemory(reinterpret_cast<const char*>(xml->bytes()), static_cast<int>(xml->length()),
                                nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return items;
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root && xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("VexoLrc")) == 0) {
        for (xmlNode* node = root->children; node; node = node->next) {
            // Line breaks between elements are child nodes as well, so the type is tested before
            // the name. Items keep document order, which is what the candidate index counts.
            if (node->type != XML_ELEMENT_NODE ||
                xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>("item")) != 0)
                continue;
            items.push_back({attribute(node, "author"), attribute(node, "title"), attribute(node, "special"),
                             attribute(node, "url")});
        }
    }
    xmlFreeDoc(doc);
    return items;
}

void VXAudioLyrics::VXAsynURLConnectionDidFinishedWithContent(VXAsynURLConnection& loader,
                                                              const platform::Data& content) {
    // An answer from a connection that has since been replaced is dropped.
    if (&loader != _urlConnection.get()) return;
    // The limit is 1048576 bytes; an answer of exactly that size is still taken.
    if (content.length() > kMaxAnswerBytes) {
        VXLOG(kLogArea, "lyric answer too large:%d\n", static_cast<long long>(content.length()));
        fail();
        return;
    }
    if (_urlConnType == 2) {
        _currentLyric = StringInit::stringWithGBData(content).value_or("");
        // Parsed before the delegate is called, since the delegate reads the lines from within
        // that call.
        _parse->setLyric(_currentLyric);
        // Idle before the delegate hears: a candidate it asks for from its answer keeps its own transfer
        // kind, and that text is answered in turn.
        _urlConnType = 0;
        _bLoadingFinished = true;
        if (auto d = delegate()) d->audioLyricRequestLyricForIndexSuccess(*this, true);
    } else if (_urlConnType == 1) {
        _lyricsItems = itemsFromSearchAnswer(content);
        _urlConnType = 0;
        _bLoadingFinished = true;
    } else {
        return;
    }
    // _currentLyricIndex starts at 0, so the first search fetches its first candidate even if
    // nobody asked. After that the index is kVXLyricNotFound until a new request comes during a
    // search, and a text answer therefore starts nothing here.
    if (!_lyricsItems.empty() && _currentLyricIndex != kVXLyricNotFound) {
        requestLyricForIndex(_currentLyricIndex);
    } else if (_lyricsItems.empty()) {
        VXLOG(kLogArea, "self.lyricsItems count is 0\n");
        if (auto d = delegate()) d->audioLyricRequestLyricForIndexSuccess(*this, false);
    }
}

void VXAudioLyrics::VXAsynURLConnectionDidFailLoadWithError(VXAsynURLConnection& loader,
                                                            const platform::Error&) {
    // The same check as for a finished transfer: only the current connection may report a failure.
    if (&loader != _urlConnection.get()) return;
    fail();
}

}  // namespace vexo
