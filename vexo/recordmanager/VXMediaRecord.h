#pragma once
// A media file's stored record: its size, source, media facts, thumbnail, play position and play date.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Date.h"
#include "vexo/recordmanager/VXRecord.h"

namespace platform {
class Image;
}

namespace vexo {

class VXMediaRecord : public VXFileRecord {
public:
    static std::shared_ptr<VXMediaRecord> fileRecordWithFileName(const std::string& fileName,
                                                                 const std::string& filePath) {
        return make<VXMediaRecord>(fileName, filePath);
    }
    std::string className() const override { return "VXMediaRecord"; }
    std::vector<Property> storedProperties() const override;

    Text prior() const;
    void setPrior(Text v);
    std::int64_t fileLen() const { return _fileLen.load(); }
    void setFileLen(std::int64_t v) { _fileLen.store(v); }
    std::optional<platform::Date> createDate() const;
    void setCreateDate(std::optional<platform::Date> v);
    Text url() const;
    void setUrl(Text v);
    Text bitrate() const;
    void setBitrate(Text v);
    Text resolution() const;
    void setResolution(Text v);
    Text duration() const;
    void setDuration(Text v);
    virtual std::shared_ptr<platform::Image> shortcutImage() const;
    void setShortcutImage(std::shared_ptr<platform::Image> v);
    int playbackProgress() const { return _playbackProgress.load(); }
    void setPlaybackProgress(int v) { _playbackProgress.store(v); }
    std::optional<platform::Date> lastPlayDate() const;
    void setLastPlayDate(std::optional<platform::Date> v);

    // The stored date text of lastPlayDate ("" when never played); the sort key of date order.
    std::string lastPlayDateString() const;

    void saveLastPlayDate();
    // The address the television-side player fetches the file from.
    virtual std::string smartPlayerUrl() const;
    // Keeps the duration unless it moved by 10000 or more, forgets a position near either end, saves.
    void savePlaybackTimeWithDuration(double duration);

protected:
    // The stored image, without the lazy work a subclass may hang on its getter.
    std::shared_ptr<platform::Image> storedShortcutImage() const;

private:
    Text _prior, _url, _bitrate, _resolution, _duration;
    std::atomic<std::int64_t> _fileLen{0};
    std::optional<platform::Date> _createDate, _lastPlayDate;
    std::shared_ptr<platform::Image> _shortcutImage;
    std::atomic<int> _playbackProgress{0};
};

// The device's address for other devices on the network. getIP fills process-wide tables of at most 32
// usable interfaces (name, dotted address, address value) and answers the second entry's address (the
// first is the loopback interface); "" when fewer than two interfaces qualify. Every getIP is followed by
// one freeIP, which empties the tables.
namespace ipAdress {
std::string getIP();
void freeIP();

// One entry of the system's interface list: name as listed (an alias carries ":N"), address family and,
// for IPv4, the address in network order.
struct ListedInterface {
    std::string name;
    int family = 0;
    std::uint32_t address = 0;
};
struct UsableInterface {
    std::string name;
    std::string dottedAddress;
    std::uint32_t address = 0;
};
// The walk over the interface list: IPv4 only, names cut at ":", a name equal to the previous one that
// reached that test and the cellular interface skipped, interfaces that are down skipped, at most 32 kept.
std::vector<UsableInterface> usableInterfaces(const std::vector<ListedInterface>& listed,
                                              const std::function<bool(const std::string&)>& isUp);
}  // namespace ipAdress

}  // namespace vexo
