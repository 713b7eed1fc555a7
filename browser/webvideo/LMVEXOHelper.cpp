#include "browser/webvideo/LMVEXOHelper.h"

#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/LMHelper.h"
#include "platform/base/Log.h"
#include "platform/base/Regex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"
#include "vexo/app/VexoApp.h"

namespace browser {

std::shared_ptr<LMVEXOHelper> LMVEXOHelper::sharedInstance() {
    return platform::Singletons::get<LMVEXOHelper>([] {
        auto helper = std::make_shared<LMVEXOHelper>();
        helper->_vexoApp = vexo::VexoApp::create();
        helper->initConfig();
        DataVersionsUpdateManager::registerWithFeatureName("vexo", helper);
        return helper;
    });
}

namespace {

const platform::Regex& vexoLinkPattern() {
    static const platform::Regex pattern =
        *platform::Regex::compile(R"((vexo(:|%3A)(//|%2F%2F)\d{1,20}(%7C|\|)\w{40}(%7C|\|).+?(%7C|\|)))");
    return pattern;
}

}  // namespace

bool LMVEXOHelper::isVexoLink(const std::string& text) { return vexoLinkPattern().matches(text); }

bool LMVEXOHelper::checkVexoAndPlayForUrlStr(const std::string& text) {
    auto helper = sharedInstance();
    if (!helper->enabled() || text.empty() || !helper->_playHandler) return false;
    auto match = vexoLinkPattern().firstMatch(text);
    if (!match) return false;
    return helper->_playHandler({match->group(0)}, 0);
}

std::string LMVEXOHelper::configPath() {
    return LMHelper::sharedInstance()->hiddenCachePath() + "/VexoConfig.plist";
}

void LMVEXOHelper::initializeVexo() {
    std::weak_ptr<LMVEXOHelper> weak = sharedInstance();
    platform::OperationQueue::globalQueue()->addOperationWithBlock([weak] {
        auto helper = weak.lock();
        if (!helper) return;
        const auto app = helper->_vexoApp;
        app->initGlobalObjects();
        app->initConfig();
        app->initVexoNet();
        vexo::VexoApp::removeAllDownloadTasks();
        app->clearTmpFile();
        app->launchBackgroudTask();
        helper->_started = true;
    });
}

void LMVEXOHelper::copyResource() {
    std::string package = platform::Bundle::mainBundle()->pathForResource("VexoConfig", "plist");
    std::optional<platform::Value> packaged = platform::PropertyList::readDictionaryFile(package);
    if (!packaged) return;
    std::string cache = configPath();
    std::optional<platform::Value> current = platform::PropertyList::readDictionaryFile(cache);
    if (current && (*current)["version"].integerValue() >= (*packaged)["version"].integerValue()) return;
    auto fm = platform::FileManager::defaultManager();
    fm->removeItemAtPath(cache);
    platform::FileError error;
    if (!fm->copyItemAtPath(package, cache, &error))
        platform::log::warn("LMVEXOHelper: cannot copy VexoConfig.plist: {}", error.message);
}

void LMVEXOHelper::initConfig() {
    std::optional<platform::Value> config = platform::PropertyList::readDictionaryFile(configPath());
    if (!config) return;
    _enabled = (*config)["enabled"].boolValue();
    _enableInVideoPage = (*config)["video_page_enable"].boolValue();
    _version = (*config)["version"].integerValue();
}

void LMVEXOHelper::updateWithFile(const std::string& path, const FinishedCallback& finished) {
    std::optional<platform::Value> config = platform::PropertyList::readDictionaryFile(path);
    bool result = config && config->size() > 0;
    if (result && (*config)["version"].integerValue() > _version) {
        if (platform::PropertyList::writeFile(*config, configPath())) initConfig();
    }
    if (finished) finished(*this, result);
}

}  // namespace browser
