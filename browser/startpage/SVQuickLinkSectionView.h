/*
 * Declares three nested views: a group that owns section views, which in turn own link buttons.
 * Section data goes down when the views are created, and taps come back up through the delegate
 * interface that the group implements. Positions travel as view tags, which the layout methods
 * set.
 */
#pragma once
// The quick-link table of the navigation page: one 89-point band per section, 99 points apart; a band has
// the section's icon and name in a title column and its links in two rows of six to the right.
#include <memory>
#include <vector>

#include "browser/startpage/SVQuickLink.h"
#include "platform/ui/Button.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace browser {

// One link button. It keeps the link object it shows, so that the tap handler can read the address
// from it.
class SVQuickLinkView : public platform::Button {
public:
    static std::shared_ptr<SVQuickLinkView> createQuickLinkView(std::shared_ptr<SVQuickLink> link);
    void setLinkData(std::shared_ptr<SVQuickLink> link);
    const std::shared_ptr<SVQuickLink>& linkData() const { return _linkData; }
    // The background piece 0 to 5 (inner, row ends, row starts, last link).
    void setQuickLinkType(int type);
    // The last type passed in, even one outside 0 to 5 that changed no background.
    int quickLinkType() const { return _quickLinkType; }

private:
    std::shared_ptr<SVQuickLink> _linkData;
    int _quickLinkType = 0;
};

class SVQuickLinkSectionView;

// Receives taps from a section view. Both arguments are references to live views and are meant for
// use during the call.
class SVQuickLinkSectionViewDelegate {
public:
    virtual ~SVQuickLinkSectionViewDelegate() = default;
    virtual void SVQuickLinkSectionViewQuickLinkClicked(SVQuickLinkSectionView& sectionView,
                                                        SVQuickLinkView& link) = 0;
};

class SVQuickLinkSectionView : public platform::View {
public:
    // quickLinkType() has the row ends 5 and 11 and the row start 6 written out, and layout has
    // just two row positions, so changing either constant means changing those too.
    static constexpr int kLinksPerRow = 6;
    static constexpr int kMaxLinks = 12;

    static std::shared_ptr<SVQuickLinkSectionView> initWithQuickLinkSection(
        std::shared_ptr<SVQuickLinkSection> section);
    void layoutSubviews() override;

    // The layout methods each ask for this width again, so it must depend on the current bounds
    // alone for title, links and line to meet.
    double sectionTitleWidth() const;
    double sectionMemberWidth(double titleWidth) const;
    static int quickLinkType(int index, int totalCount);
    void layoutSectionTitle();
    void layoutSectionMembers();
    void layoutDashLine();
    void layoutCustomViews();
    void quickLinkClicked(SVQuickLinkView& link);

    void setDelegate(std::weak_ptr<SVQuickLinkSectionViewDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    const std::shared_ptr<SVQuickLinkSection>& section() const { return _section; }
    // Index k here belongs to index k of the section's members, up to kMaxLinks.
    const std::vector<std::shared_ptr<SVQuickLinkView>>& linkViews() const { return _linkViews; }
    const std::shared_ptr<platform::ImageView>& iconView() const { return _icon; }
    const std::shared_ptr<platform::Label>& nameLabel() const { return _name; }
    const std::shared_ptr<platform::View>& dashLine() const { return _dashLine; }

private:
    void build();

    std::shared_ptr<SVQuickLinkSection> _section;
    std::shared_ptr<platform::ImageView> _bg, _icon;
    std::shared_ptr<platform::View> _dashLine;
    std::shared_ptr<platform::Label> _name;
    std::vector<std::shared_ptr<SVQuickLinkView>> _linkViews;
    // Weak because the group, which is the delegate, owns the section views; a shared pointer
    // would be a cycle.
    std::weak_ptr<SVQuickLinkSectionViewDelegate> _delegate;
};

class SVQuickLinkSectionGroupView : public platform::View, public SVQuickLinkSectionViewDelegate {
public:
    static constexpr double kBandStep = 99, kBandHeight = 89;

    void setQuickLinkSections(std::vector<std::shared_ptr<SVQuickLinkSection>> sections);
    const std::vector<std::shared_ptr<SVQuickLinkSection>>& quickLinkSections() const { return _sections; }
    const std::vector<std::shared_ptr<SVQuickLinkSectionView>>& sectionViews() const { return _sectionViews; }
    // Includes the 10-point gap below the last band: three sections give 297.
    double suggestViewHeight() const { return kBandStep * static_cast<double>(_sectionViews.size()); }
    void layoutSubviews() override;
    void layoutCustomViews();
    // Counts the tap and opens the link in the current tab.
    void SVQuickLinkSectionViewQuickLinkClicked(SVQuickLinkSectionView& sectionView,
                                                SVQuickLinkView& link) override;

private:
    std::vector<std::shared_ptr<SVQuickLinkSection>> _sections;
    // Parallel to _sections: view i shows section i and gets tag i at layout.
    std::vector<std::shared_ptr<SVQuickLinkSectionView>> _sectionViews;
};

}  // namespace browser
