/*
 * Turns the quick-link property list into sections that hold their links. The manager reads the
 * array from the resource folder and hands each entry to the section constructor, which picks out
 * the strings and builds one link per member dictionary. Strings that are missing or of another
 * type become empty, so a list entry that is no dictionary still yields a section, one without a
 * name or links.
 */
#include "browser/startpage/SVQuickLink.h"

#include "browser/shell/categories/ColorHex.h"
#include "browser/startpage/WebsitesManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Screen.h"

namespace browser {

namespace {
// Six hexadecimal digits after an optional "#"; anything else names no colour.
std::optional<platform::Color> linkColor(const std::string& hex) {
    std::string_view digits = hex;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    if (digits.size() != 6 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    return ColorHex::colorForHex(hex);
}

std::string text(const platform::Value& dict, const char* key) {
    const platform::Value* v = dict.find(key);
    return v && v->isString() ? *v->string() : std::string();
}
}  // namespace

SVQuickLinkSection::SVQuickLinkSection(const platform::Value& dictionary) {
    if (!dictionary.isDictionary()) return;
    _sectionName = text(dictionary, "sectionName");
    // Only a scale of exactly 2 picks the second icon name; without a main screen the plain one is
    // used.
    bool doubled = platform::Screen::mainScreen() && platform::Screen::mainScreen()->scale() == 2;
    _sectionImageName = text(dictionary, doubled ? "sectionImage_Retina" : "sectionImage");
    const platform::Value* members = dictionary.find("sectionMembers");
    if (!members || !members->isArray()) return;
    for (std::size_t i = 0; i < members->size(); ++i) {
        const platform::Value& member = members->at(i);
        if (!member.isDictionary()) continue;
        auto link = std::make_shared<SVQuickLink>(text(member, "linkName"), text(member, "linkUrl"));
        // Without the key the link keeps its default grey; a key with a bad value, such as
        // "#12AB", empties the colour, and the view then stays with its own title colour.
        if (const platform::Value* color = member.find("linkColor"))
            link->setLinkColor(color->isString() ? linkColor(*color->string()) : std::nullopt);
        _sectionMembers.push_back(std::move(link));
    }
}

std::shared_ptr<SVQuickLinkSectionManager> SVQuickLinkSectionManager::sharedInstance() {
    return platform::Singletons::get<SVQuickLinkSectionManager>();
}

std::string SVQuickLinkSectionManager::resourcePath() const {
    return WebsitesManager::sharedInstance()->resourcePath();
}

void SVQuickLinkSectionManager::upgrade() {
    // Loading only appends, so without this the old sections would appear twice. If the file can't
    // be read, the list stays empty.
    _sections.clear();
    loadLocalQuickLinkData();
}

void SVQuickLinkSectionManager::loadLocalQuickLinkData() {
    std::string folder = resourcePath();
    if (folder.empty()) return;
    auto list = platform::PropertyList::readFile(folder + "/QuickLinkSections.plist");
    if (!list || !list->isArray()) return;
    for (std::size_t i = 0; i < list->size(); ++i)
        addQuickLinkSection(std::make_shared<SVQuickLinkSection>(list->at(i)));
}

}  // namespace browser
