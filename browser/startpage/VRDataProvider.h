#pragma once
// The providers of the video recommendation data, one per type: each sends its type's request (one in
// flight at a time), hands replies to its cache and posts the type's update notification with the object
// "0" (new data) or "-1" (the request failed).
#include <memory>
#include <string>
#include <vector>

#include "browser/startpage/RequestResultDelegate.h"
#include "browser/startpage/VRDataCache.h"

namespace browser {

class VRUrlRequest;

inline constexpr const char* VideoRecommandHotwordUpdateNotification =
    "VideoRecommandHotwordUpdateNotification";
inline constexpr const char* VideoRecommandRecommandUpdateNotification =
    "VideoRecommandRecommandUpdateNotification";
inline constexpr const char* VideoRecommandCommonUpdateNotification =
    "VideoRecommandCommonUpdateNotification";
inline constexpr const char* VideoRecommandFocusUpdateNotification = "VideoRecommandFocusUpdateNotification";

class VRDataProvider : public RequestResultDelegate,
                       public LoadDataMornitor,
                       public std::enable_shared_from_this<VRDataProvider> {
public:
    ~VRDataProvider() override;

    // Sends the type's request unless one is in flight.
    void requestData();
    bool requestIsInProgress(const std::string& typeName) const;
    void notifyDataUpdated(int code);
    void setDataCache(std::shared_ptr<VRDataCache> cache);
    const std::shared_ptr<VRDataCache>& dataCache() const { return _dataCache; }
    const std::vector<std::shared_ptr<VRUrlRequest>>& dataReqs() const { return _dataReqs; }

    virtual std::string typeName() const = 0;
    virtual std::string notificationName() const { return "VideoRecommandUpdateNotification"; }

    void requestSucceeded(void* request) override;
    void requestFailed(void* request, const platform::Error& error) override;
    void loadingDataProgress(float progress) override;

protected:
    // Makes the cache (which loads its file at once) and then becomes its monitor, so the first load
    // posts nothing. Call right after construction.
    void setUp(std::shared_ptr<VRDataCache> cache);
    virtual std::string requestPath() const = 0;

private:
    std::vector<std::shared_ptr<VRUrlRequest>>::iterator find(void* request);

    std::vector<std::shared_ptr<VRUrlRequest>> _dataReqs;
    std::shared_ptr<VRDataCache> _dataCache;
};

template <class Cache, const char* Type, const char* Path, const char* const* Note>
class VRDataProviderOf : public VRDataProvider {
public:
    static std::shared_ptr<VRDataProviderOf> create() {
        auto provider = std::make_shared<VRDataProviderOf>();
        provider->setUp(std::make_shared<Cache>());
        return provider;
    }
    std::string typeName() const override { return Type; }
    std::string notificationName() const override { return *Note; }
    std::shared_ptr<Cache> cache() const { return std::static_pointer_cast<Cache>(dataCache()); }

protected:
    std::string requestPath() const override { return Path; }
};

namespace vrtypes {
inline constexpr char kHotword[] = "Hotword", kRecommand[] = "Recommand", kCommon[] = "Common",
                      kFocus[] = "Focus";
inline constexpr char kHotwordPath[] = "hotwords", kRecommandPath[] = "recommand", kCommonPath[] = "common",
                      kFocusPath[] = "focus";
inline constexpr const char* kHotwordNote = VideoRecommandHotwordUpdateNotification;
inline constexpr const char* kRecommandNote = VideoRecommandRecommandUpdateNotification;
inline constexpr const char* kCommonNote = VideoRecommandCommonUpdateNotification;
inline constexpr const char* kFocusNote = VideoRecommandFocusUpdateNotification;
}  // namespace vrtypes

using VRDataProviderHotword =
    VRDataProviderOf<VRDataCacheHotword, vrtypes::kHotword, vrtypes::kHotwordPath, &vrtypes::kHotwordNote>;
using VRDataProviderRecommand = VRDataProviderOf<VRDataCacheRecommand, vrtypes::kRecommand,
                                                 vrtypes::kRecommandPath, &vrtypes::kRecommandNote>;
using VRDataProviderCommon =
    VRDataProviderOf<VRDataCacheCommon, vrtypes::kCommon, vrtypes::kCommonPath, &vrtypes::kCommonNote>;
using VRDataProviderFocus =
    VRDataProviderOf<VRDataCacheFocus, vrtypes::kFocus, vrtypes::kFocusPath, &vrtypes::kFocusNote>;

}  // namespace browser
