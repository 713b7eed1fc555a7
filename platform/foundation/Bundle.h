#pragma once
// The application package (the resources/ folder) and the "*.bundle" folders inside it: the Info.plist
// keys, paths of resources by name, type and folder, and localized texts from "<lang>.lproj/<table>.strings".
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Value.h"

namespace platform {

class Bundle {
public:
    // The application package. Found, in order, at the path given to setMainBundlePath, in the folder
    // named by the environment variable KESU_RESOURCES, at <executable folder>/resources, or in the
    // nearest folder above the executable holding "resources/Info.plist".
    static std::shared_ptr<Bundle> mainBundle();
    static void setMainBundlePath(const std::string& path);
    // A bundle for a folder (nullptr when it is not one). The same folder gives the same object.
    static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);

    // The language whose "<lang>.lproj" folders are read first; "zh_CN" unless set. Every bundle reports
    // it as its only preferred localization.
    static void setPreferredLanguage(const std::string& language);
    static std::string preferredLanguage();

    const std::string& bundlePath() const { return _path; }
    const std::string& resourcePath() const { return _path; }
    // "" when the package has no Info.plist or it has no identifier.
    std::string bundleIdentifier() const;
    // The Info.plist dictionary (an empty dictionary when the package has none).
    const Value& infoDictionary() const { return _info; }
    Value objectForInfoDictionaryKey(const std::string& key) const;

    // The path of "<name>.<type>" (or `name` alone when `type` is empty) in the package, in `directory`
    // below it when given, or in a localized folder; "" when there is no such file or folder.
    std::string pathForResource(const std::string& name, const std::string& type,
                                const std::string& directory = {}) const;
    // Every file with the extension `type` in `directory` (the package root when empty), sorted.
    std::vector<std::string> pathsForResourcesOfType(const std::string& type,
                                                     const std::string& directory = {}) const;

    // The text for `key` in the table `table` ("Localizable" when empty) of the preferred language, then
    // of the other localizations present; else `value` when it is not empty, else the key itself.
    std::string localizedStringForKey(const std::string& key, const std::string& value = {},
                                      const std::string& table = {}) const;
    // A word the platform's own controls show ("Done", "Photos", "Play"), in the application's language, as
    // the system speaks it: the main package's text for the English word, else the word itself.
    static std::string systemText(const std::string& word);
    std::vector<std::string> preferredLocalizations() const { return {preferredLanguage()}; }
    std::vector<std::string> localizations() const { return {preferredLanguage()}; }

    // Parses a strings table: the old-style text form ("key" = "value"; with escapes and comments) in
    // UTF-8 or UTF-16 with a byte-order mark, or a property-list dictionary.
    static std::optional<Value::Dictionary> stringsFromData(const Data& data, std::string* error = nullptr);

    explicit Bundle(std::string path);

private:
    std::string _path;
    Value _info;
    mutable std::mutex _tablesMutex;
    mutable std::map<std::string, std::optional<Value::Dictionary>> _tables;  // by .strings file path

    std::vector<std::string> localizedFolders() const;
    const Value::Dictionary* table(const std::string& file) const;
};

}  // namespace platform
