/*
 * Reads texts from the main bundle's information dictionary and builds the path of a language's
 * text table. The plain getters go through stringForKey, which asks bundleValueForKey and turns a
 * value that is not a text into nullopt. URLSchemes starts from the same raw value but has to walk
 * nested lists to reach one scheme. Nothing is cached here, so each call asks the bundle again.
 */
#include "vexo/foundation/VXBundle.h"

#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {
namespace {

std::optional<std::string> stringForKey(const std::string& key) {
    const platform::Value value = VXBundle::bundleValueForKey(key);
    if (const std::string* text = value.string()) return *text;
    return std::nullopt;
}

std::string join(const std::string& folder, const std::string& name) {
    // The empty test must come first, because back() on an empty string is undefined. A trailing
    // slash is not doubled: "a/" and "b" give "a/b".
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::string VXBundle::filePathWithLanguage(const std::string& languageCode) {
    return join(platform::Bundle::mainBundle()->resourcePath(),
                platform::stringWithFormat("LocalString_%@.plist", languageCode));
}

platform::Value VXBundle::bundleValueForKey(const std::string& key) {
    return platform::Bundle::mainBundle()->objectForInfoDictionaryKey(key);
}

std::optional<std::string> VXBundle::identifier() { return stringForKey("CFBundleIdentifier"); }
std::optional<std::string> VXBundle::executable() { return stringForKey("CFBundleExecutable"); }
std::optional<std::string> VXBundle::displayName() { return stringForKey("CFBundleDisplayName"); }
std::optional<std::string> VXBundle::applicationName() { return stringForKey("CFBundleName"); }
std::optional<std::string> VXBundle::buildVersion() { return stringForKey("CFBundleVersion"); }
std::optional<std::string> VXBundle::version() { return stringForKey("CFBundleShortVersionString"); }

std::optional<std::string> VXBundle::URLSchemes() {
    // The schemes of every URL type, one entry per type, as a key-value read through the list gives them.
    const platform::Value types = bundleValueForKey("CFBundleURLTypes");
    platform::Value obj;
    if (const platform::Value::Array* list = types.arrayValue()) {
        platform::Value::Array schemes;
        for (const platform::Value& type : *list) schemes.push_back(type["CFBundleURLSchemes"]);
        obj = platform::Value(std::move(schemes));
    } else if (types.isDictionary()) {
        obj = types["CFBundleURLSchemes"];
    }
    VXLOG(0x01, "obj:%@\n", obj);
    if (const std::string* text = obj.string()) return *text;
    const platform::Value::Array* array = obj.arrayValue();
    if (!array || array->empty()) return std::nullopt;
    const platform::Value& last = array->back();
    VXLOG(0x01, "[obj lastObject]:%@\n", last);
    // With a list of types the last entry is itself a list, so its last text is taken: [["a"],
    // ["b", "c"]] gives "c". With a single type dictionary the entry can already be a text, which
    // the check further down handles.
    if (const platform::Value::Array* inner = last.arrayValue()) {
        if (!inner->empty() && inner->back().string()) return *inner->back().string();
        return std::nullopt;
    }
    if (const std::string* text = last.string()) return *text;
    return std::nullopt;
}

}  // namespace vexo
