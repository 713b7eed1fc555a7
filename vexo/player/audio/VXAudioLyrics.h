#pragma once
// Finds and downloads the lyrics of a local audio file in two HTTP steps: a search on the lyric server by
// the file's artist and title (answered by GB-encoded XML listing candidates), then the timed text of the
// candidate asked for, which goes to the parser. The delegate hears whether each lookup succeeded.
// Main thread only; the loader calls back on the run loop that started it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/URL.h"
#include "vexo/foundation/VXAsynURLConnection.h"
#include "vexo/player/audio/VXLyricParse.h"

namespace vexo {

class VXAudioLyrics;

// One search result, filled from the attributes of the same names.
struct VXLyricItem {
    std::string author;
    std::string title;
    std::string special;
    std::string url;
};

class VXAudioLyricDelegate {
public:
    virtual ~VXAudioLyricDelegate() = default;
    virtual void audioLyricRequestLyricForIndexSuccess(VXAudioLyrics& lyrics, bool success) = 0;
};

class VXAudioLyrics : public VXAsynURLConnectionDelegate, public std::enable_shared_from_this<VXAudioLyrics> {
public:
    // The user default holding the lyric server's base URL ("http://host[:port]"); unset means the
    // packaged server, a value that is no web address means no lookup.
    static constexpr const char* kLyricServerURLKey = "KesuLyricServerURL";
    static constexpr const char* kDefaultLyricServerURL = "http://lyric.vexo.net";
    static std::string lyricServerURL();
    // Answers larger than this are refused.
    static constexpr std::size_t kMaxAnswerBytes = 1 << 20;

    static std::shared_ptr<VXAudioLyrics> create() { return std::make_shared<VXAudioLyrics>(); }
    // The URL is not used: the search starts with setUrl.
    static std::shared_ptr<VXAudioLyrics> audioLyricWithUrl(const std::optional<platform::URL>& url);

    // Reads the file's artist and title and starts the search.
    void setUrl(const platform::URL& fileURL);
    // Fetches candidate `index`; during the search the request waits for its end. An index past the
    // candidates does nothing.
    void requestLyricForIndex(int32_t index);
    // Stops the transfer under way; no delegate call follows.
    void cancelDownload();

    int32_t count() const { return static_cast<int32_t>(_lyricsItems.size()); }
    std::vector<std::string> currentLyricStrings() const { return _parse->lyricStrings(); }
    int32_t indexForPlaybackTime(double seconds) const { return _parse->indexForPlaybackTime(seconds); }
    double playbackTimeForIndex(int32_t index) const { return _parse->playbackTimeForIndex(index); }

    const std::shared_ptr<VXAsynURLConnection>& urlConnection() const { return _urlConnection; }
    const std::vector<VXLyricItem>& lyricsItems() const { return _lyricsItems; }
    const std::string& currentLyric() const { return _currentLyric; }
    const std::shared_ptr<VXLyricParse>& parse() const { return _parse; }
    std::shared_ptr<VXAudioLyricDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VXAudioLyricDelegate> delegate) { _delegate = std::move(delegate); }
    bool loadingFinished() const { return _bLoadingFinished; }
    int32_t urlConnType() const { return _urlConnType; }

    // A search value as the server takes it: empty stays empty, an already escaped value stays as it is,
    // anything else becomes its GB 2312 bytes (GB 18030 where GB 2312 lacks a character) as "%XX".
    static std::string queryValue(const std::string& value);
    // The candidates of a search answer (GB-encoded XML with the root "VexoLrc"); empty when it has none
    // or is no such document.
    static std::vector<VXLyricItem> itemsFromSearchAnswer(const platform::Data& body);

    void VXAsynURLConnectionDidFinishedWithContent(VXAsynURLConnection& loader,
                                                   const platform::Data& content) override;
    bool respondsToDidFailLoadWithError() const override { return true; }
    void VXAsynURLConnectionDidFailLoadWithError(VXAsynURLConnection& loader,
                                                 const platform::Error& error) override;

    VXAudioLyrics();

private:
    void setAudioFile(const std::string& artist, const std::string& title);
    void startTransfer(const platform::URL& url, int32_t type);
    void fail();

    std::shared_ptr<VXAsynURLConnection> _urlConnection;
    std::vector<VXLyricItem> _lyricsItems;
    std::string _currentLyric;
    std::shared_ptr<VXLyricParse> _parse;
    std::weak_ptr<VXAudioLyricDelegate> _delegate;
    bool _bLoadingFinished = false;
    int32_t _urlConnType = 0;        // 0 none, 1 the search, 2 a lyric text
    int32_t _currentLyricIndex = 0;  // candidate asked for during the search; kVXLyricNotFound when none
};

}  // namespace vexo
