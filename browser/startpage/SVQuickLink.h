#pragma once
// The navigation page's quick-link sections as "QuickLinkSections.plist" of the resource folder gives
// them: a name, an icon (a second one for scale-2 screens) and up to twelve coloured text links each.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/ui/Color.h"

namespace browser {

class SVQuickLink {
public:
    SVQuickLink(std::string linkName, std::string linkUrl)
        : _linkName(std::move(linkName)), _linkUrl(std::move(linkUrl)) {}
    const std::string& linkName() const { return _linkName; }
    const std::string& linkUrl() const { return _linkUrl; }
    // Grey 55/255 unless set; empty when the file named no valid colour.
    const std::optional<platform::Color>& linkColor() const { return _linkColor; }
    void setLinkColor(std::optional<platform::Color> color) { _linkColor = std::move(color); }

private:
    std::string _linkName, _linkUrl;
    std::optional<platform::Color> _linkColor = platform::Color::colorWithWhite(55 / 255.0);
};

class SVQuickLinkSection {
public:
    explicit SVQuickLinkSection(const platform::Value& dictionary);
    const std::string& sectionName() const { return _sectionName; }
    const std::string& sectionImageName() const { return _sectionImageName; }
    const std::vector<std::shared_ptr<SVQuickLink>>& sectionMembers() const { return _sectionMembers; }

private:
    std::string _sectionName, _sectionImageName;
    std::vector<std::shared_ptr<SVQuickLink>> _sectionMembers;
};

class SVQuickLinkSectionManager {
public:
    static std::shared_ptr<SVQuickLinkSectionManager> sharedInstance();
    std::string resourcePath() const;
    // Rereads the sections from the resource folder.
    void upgrade();
    void loadLocalQuickLinkData();
    void addQuickLinkSection(std::shared_ptr<SVQuickLinkSection> section) {
        _sections.push_back(std::move(section));
    }
    const std::vector<std::shared_ptr<SVQuickLinkSection>>& quickLinkSections() const { return _sections; }

private:
    std::vector<std::shared_ptr<SVQuickLinkSection>> _sections;
};

}  // namespace browser
