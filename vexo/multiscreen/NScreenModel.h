#pragma once
// The object bridge over the protocol core: texts go into the core's fixed buffers (a text that does not
// fit is refused, not cut), seconds become milliseconds, and a search or heartbeat that cannot be sent
// restarts the core. Every command answers true for success.
#include <memory>
#include <string>

#include "vexo/multiscreen/NScreenCore.h"

namespace vexo {

class NScreenModel {
public:
    static std::shared_ptr<NScreenModel> create() { return std::make_shared<NScreenModel>(); }
    ~NScreenModel();

    bool initNScreenCoreWithCallBack(nscreen_callback_t callback);
    void stopNscreenCore();
    bool resetNscreenCore();
    void closeNetwork();
    bool searchPeer();
    bool sendHeartbeat(const std::string& ip);
    bool startVideo(const std::string& ip, const std::string& url, const std::string& videoName, int position,
                    int protocolFlag);
    bool startMusic(const std::string& ip, const std::string& url, const std::string& musicName,
                    int position);
    bool volumeUp(const std::string& ip);
    bool volumeDown(const std::string& ip);
    bool pauseResume(const std::string& ip);
    bool stopPlay(const std::string& ip);
    bool volumeMute(const std::string& ip, int mute);
    bool seek(const std::string& ip, int position);
    bool getPlayInfo(const std::string& ip, bool isoldVersion);
    bool getOldVersionMusicInfo(const std::string& ip);
    bool queryWifiStatus(const std::string& ip);
    bool queryVersion(const std::string& ip);
};

}  // namespace vexo
