#pragma once
// The catalogue of suggested sites as the quick-link picker shows it: every site a channel whose selection
// is "stored as a quick link". Choosing a site adds its link to the store, giving it up deletes the link;
// icons come from the package, the downloaded icons, else a download into the start page's icon folder.
// Main thread only.
#include <memory>
#include <set>
#include <string>

#include "browser/shell/utilities/FileDownloadManager.h"
#include "browser/subscribe/CategoryCollection.h"

namespace browser {

// User info key of the selection change naming the catalogue ("category_quicklink").
inline constexpr const char* kDataCategory = "kDataCategory";
inline constexpr const char* kQuickLinkCategoryName = "category_quicklink";

class QuickLinkChannelData : public ChannelData, public FileDownloadManagerDelegate {
public:
    ~QuickLinkChannelData() override;

    // "QuickLink_<key>.png"; "" for a key that cannot name a file.
    std::string filenameThumbImage() const override;
    std::string filenameLargeImage() const override { return {}; }
    // The package icon, else the downloaded one; with neither, starts the download (once per icon file
    // until it ends) and answers none: the icon shows the next time it is asked for.
    std::shared_ptr<platform::Image> thumbImage() const override;
    std::shared_ptr<platform::Image> largeImage() const override { return nullptr; }
    void downloadFinished(FileDownloadManager& manager) override;

    const std::shared_ptr<FileDownloadManager>& downloadManager() const { return _downloadManager; }

private:
    void startDownload(const std::string& folder, const std::string& fileName) const;
    void endDownload() const;

    mutable std::shared_ptr<FileDownloadManager> _downloadManager;
    mutable std::string _downloadingPath;
    // Icon files being downloaded by any site, so that asking again before the file arrives starts none.
    static std::set<std::string>& downloadsInFlight();
};

class QuickLinkCategoryCollection : public CategoryCollection {
public:
    // Sites are quick-link channels: their icons come from the package, the icon folder or one download.
    std::shared_ptr<ChannelData> makeChannel() const override {
        return std::make_shared<QuickLinkChannelData>();
    }
    // Icons are read when a cell asks for one.
    void loadAllChannelImages() override {}
    void unloadAllChannelImages() override {}

    // Adds the site's link to the store; a refusal is posted as canceled with the store's "ResultType".
    void channelDataOnSelected(ChannelData& channel) override;
    // Deletes the site's link (its title and address) from the store.
    void channelDataOnUnselected(ChannelData& channel) override;

private:
    void postChanged(const ChannelData& channel);
};

}  // namespace browser
