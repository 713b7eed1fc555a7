#pragma once
// The reader plug-in's class-level cache folder, which the plug-in host sets: the article database, the
// thumbnail pictures and the layout files live in it.
#include <string>

namespace browser {

class LMPluginReader {
public:
    static std::string cachePath();
    static void setCachePath(const std::string& path);
};

}  // namespace browser
