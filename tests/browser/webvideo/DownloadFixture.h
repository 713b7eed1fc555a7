#pragma once
// Shared set-up of the web-video download tests: the browser window (toasts and alerts need it), Wi-Fi,
// media made once by ffmpeg (a clip and an HLS VOD of 2-second segments), a recorder of the data
// manager's change messages, and helpers that wait for an item to settle.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "browser/webvideo/LMVideoDownloadEngine.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Reachability.h"
#include "tests/browser/tabs/BrowserFixture.h"

struct ChangeRecorder : browser::LMVideoDownloadDataManagerDelegate {
    std::vector<std::pair<int, int>> changes;  // (type, row)
    void LMVideoDownloadDataManagerDidChangeObject(browser::LMVideoDownloadDataManager&,
                                                   const std::shared_ptr<browser::VDData>&, int row,
                                                   int type) override {
        changes.emplace_back(type, row);
    }
};

class DownloadFixture : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    }
    void TearDown() override {
        browser::LMVideoDownloadEngine::setWriter({});
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        BrowserFixture::TearDown();
    }

    static bool settled(int status) { return status == 3 || status >= 5; }
    // Waits until the item finished or failed.
    bool waitSettled(const std::shared_ptr<browser::VDData>& item, double seconds = 20) {
        return runUntil([&] { return settled(item->downloadStatus()); }, seconds);
    }

    static std::string fileText(const std::string& path) {
        auto data = platform::FileManager::contentsAtPath(path);
        return data ? data->toString() : std::string();
    }

    // The folder of media made once per run: clip.mp4 (about 5 MB) and hls/ (index.m3u8, seg%d.ts).
    static const std::string& mediaDir() {
        // Removed when the program ends, by the destructor of the one object that knows the path.
        struct MediaFolder {
            std::string path;
            ~MediaFolder() {
                std::error_code ec;
                if (!path.empty()) std::filesystem::remove_all(path, ec);
            }
        };
        static const MediaFolder folder{[] {
            std::string path = std::filesystem::temp_directory_path().string() + "/kesu-webvideo-media-" +
                               std::to_string(::getpid());
            std::filesystem::create_directories(path + "/hls");
            std::string clip =
                "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                "testsrc=size=320x240:rate=25,noise=alls=20:allf=t "
                "-f lavfi -i sine=frequency=440 -t 10 -c:v mpeg4 -q:v 3 -c:a aac -shortest '" +
                path + "/clip.mp4'";
            std::string hls =
                "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi "
                "-i sine=frequency=440 -t 10 -c:v mpeg2video -g 25 -c:a mp2 -shortest -f hls "
                "-hls_time 2 -hls_list_size 0 -hls_segment_filename '" +
                path + "/hls/seg%d.ts' '" + path + "/hls/index.m3u8'";
            if (std::system(clip.c_str()) != 0 || std::system(hls.c_str()) != 0) {
                std::error_code ec;
                std::filesystem::remove_all(path, ec);
                return std::string();
            }
            return path;
        }()};
        return folder.path;
    }
};
