#pragma once
// The caches of the video recommendation data: each validates a reply, keeps the accepted one by its
// "ver", stores it as a property list in the start page's "OruVideo" folder (seeded from the package's
// "VREngine.bundle") and builds the items the views read.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/startpage/RequestResultDelegate.h"
#include "browser/startpage/VRDataItem.h"
#include "platform/base/Value.h"

namespace browser {

class VRDataCache {
public:
    virtual ~VRDataCache() = default;

    // Reads the file (copying the packaged default when missing); call once after making the cache.
    void loadData();
    virtual bool isValidData(const platform::Value& dic) const;
    // Accepts a valid reply whose "ver" differs from the cached one: keeps it, rebuilds the items and
    // writes the file. Answers whether it was accepted.
    bool saveData(const std::optional<platform::Value>& dic);
    std::optional<std::string> version() const;

    virtual std::string fileName() const { return "default.plist"; }
    // The "OruVideo" folder of the start page's cache folder; empty while that folder is unknown.
    static std::string folderPath();
    std::string filePath() const;
    static std::string defaultFilePathInBundle();

    void setMornitor(std::weak_ptr<LoadDataMornitor> mornitor) { _mornitor = std::move(mornitor); }
    const platform::Value& originData() const { return _originData; }
    bool isLoaded() const { return _loaded; }

protected:
    virtual void setupHightLayerData() = 0;

private:
    void save(const platform::Value& dic);
    void read();
    void readComplete(const std::optional<platform::Value>& dic);
    void notifyLoadingProgress(float progress);

    std::weak_ptr<LoadDataMornitor> _mornitor;
    platform::Value _originData;
    bool _loaded = false;
};

class VRDataCacheHotword : public VRDataCache {
public:
    bool isValidData(const platform::Value& dic) const override;
    std::string fileName() const override { return "vrdatacache_hotword.plist"; }
    const std::vector<VRDataItemHotword>& videoData() const { return _videoData; }

protected:
    void setupHightLayerData() override;

private:
    std::vector<VRDataItemHotword> _videoData;
};

class VRDataCacheRecommand : public VRDataCache {
public:
    bool isValidData(const platform::Value& dic) const override;
    std::string fileName() const override { return "vrdatacache_recommand.plist"; }
    const std::vector<VRDataCollection>& videoData() const { return _videoData; }

    static std::optional<std::string> getCategoryName(const std::string& categoryID);
    static int getPriority(const std::string& categoryID);
    static std::optional<std::string> categoryMeasureInfo(const std::string& categoryID,
                                                          const std::string& info, bool finish);

protected:
    void setupHightLayerData() override;

private:
    std::vector<VRDataCollection> _videoData;
};

class VRDataCacheCommon : public VRDataCache {
public:
    std::string fileName() const override { return "vrdatacache_common.plist"; }
    const std::vector<VRDataItemCommmon>& videoData() const { return _videoData; }

protected:
    void setupHightLayerData() override;

private:
    std::vector<VRDataItemCommmon> _videoData;
};

class VRDataCacheFocus : public VRDataCache {
public:
    bool isValidData(const platform::Value& dic) const override;
    std::string fileName() const override { return "vrdatacache_focus.plist"; }
    const std::vector<VRDataItemFocus>& videoData() const { return _videoData; }

protected:
    void setupHightLayerData() override;

private:
    std::vector<VRDataItemFocus> _videoData;
};

}  // namespace browser
