#pragma once
// The settings' about page: a table of centred rows (the logo, "版本" and the version, the name with the
// product description, empty rows that push the rest down, the site link and the copyright notice). Only
// the link row acts: it closes the modal settings and posts VXNoti_OpenUrl with the site's address.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/ui/Font.h"
#include "vexo/uikit/VXTableViewController.h"

namespace platform {
class Image;
}

namespace vexo {

inline constexpr const char* VXNoti_OpenUrl = "VXNoti_OpenUrl";

// The product's own texts of the about pages.
struct VXAboutTexts {
    static std::string description();
    static std::string siteText();
    static std::string siteURL();        // opened by the plain about page
    static std::string mobileSiteURL();  // posted by the settings' about page
    static std::string copyrightHolder();
    static std::string copyrightRights();
};

class VXAboutViewController_Marlo : public VXTableViewController {
public:
    struct TextRow {
        std::string text;
        std::optional<platform::Font> font;
    };

    static std::shared_ptr<VXAboutViewController_Marlo> create() {
        return make<VXAboutViewController_Marlo>(platform::TableViewStyle::Plain);
    }
    using VXTableViewController::VXTableViewController;

    std::vector<TextRow> texts() const;
    int numberOfPaddingRow() const;
    long indexForLink() const { return numberOfPaddingRow() + 3; }
    std::shared_ptr<platform::Image> aboutLogo() const;
    // Reads "About.strings.txt" (a UTF-16 strings table) into dict().
    void initDict();
    const platform::Value& dict() const { return _dict; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    std::optional<platform::IndexPath> tableViewWillSelectRowAtIndexPath(platform::TableView&,
                                                                         const platform::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) override;

private:
    int orientation() const;
    platform::Value _dict;
};

}  // namespace vexo
