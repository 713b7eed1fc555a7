#pragma once
// The sandbox folders (documents, library, caches) and the browser's hidden cache folder ".caches" with
// its "snapshots", "favicons" and "plugins" folders, created on first use; the system and application
// versions as integers; the device model number.
#include <memory>
#include <string>

namespace browser {

class LMHelper {
public:
    static std::shared_ptr<LMHelper> sharedInstance();

    const std::string& documentPath() const { return _documentPath; }
    const std::string& cachePath() const { return _cachePath; }
    const std::string& libraryPath() const { return _libraryPath; }
    const std::string& hiddenCachePath() const { return _hiddenCachePath; }
    const std::string& webSnapshotPath() const { return _webSnapshotPath; }
    const std::string& favIconPath() const { return _favIconPath; }
    const std::string& pluginPath() const { return _pluginPath; }
    void setDocumentPath(const std::string& path) { _documentPath = path; }
    void setCachePath(const std::string& path) { _cachePath = path; }
    void setLibraryPath(const std::string& path) { _libraryPath = path; }
    void setHiddenCachePath(const std::string& path) { _hiddenCachePath = path; }
    void setWebSnapshotPath(const std::string& path) { _webSnapshotPath = path; }
    void setFavIconPath(const std::string& path) { _favIconPath = path; }
    void setPluginPath(const std::string& path) { _pluginPath = path; }

    int systemVersionNumber() const { return _systemVersionNumber; }
    int bundleVersionNumber() const { return _bundleVersionNumber; }
    // 0 for "iPad1,1" and any unknown platform, 1 for "iPad2,1", 2 for "iPad3,1".
    unsigned iOSDeviceModel() const { return _iOSDeviceModel; }

    // The version-integer rule: the text without its dots read as an integer, times 10 when below 100
    // ("6.1" gives 610, "10.2" gives 102, "7" gives 70).
    static int versionNumberFromString(const std::string& version);
    // The model number of a hardware platform name (letter case ignored).
    static unsigned deviceModelForPlatform(const std::string& platform);

    LMHelper();

private:
    std::string _documentPath;
    std::string _cachePath;
    std::string _libraryPath;
    std::string _hiddenCachePath;
    std::string _webSnapshotPath;
    std::string _favIconPath;
    std::string _pluginPath;
    int _systemVersionNumber = 0;
    int _bundleVersionNumber = 0;
    unsigned _iOSDeviceModel = 0;
};

}  // namespace browser
