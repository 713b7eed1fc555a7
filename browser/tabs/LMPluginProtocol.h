#pragma once
// What a built-in plug-in is to the browser. The instance side is this interface; the class side is a set
// of static members every plug-in class has:
//   static void onLoad();  static void onUnload();  static std::string name();
//   static void setCachePath(const std::string& path);
//   static std::shared_ptr<platform::View> view(const platform::URL& url, const std::string& tabID);
// A plug-in's name is also the name of its cache folder.
#include <memory>

namespace platform {
class View;
}

namespace browser {

class LMPluginProtocol {
public:
    virtual ~LMPluginProtocol() = default;
    virtual void onAttachView(const std::shared_ptr<platform::View>& view) = 0;
    virtual void onDetachView(const std::shared_ptr<platform::View>& view) = 0;
    virtual void clearCache() = 0;
};

}  // namespace browser
