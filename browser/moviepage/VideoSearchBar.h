#pragma once
// The movie page's title and search band: the featured channel's name and a search field whose search
// button hands the text to the delegate.
#include <memory>
#include <string>

#include "platform/ui/SearchBar.h"
#include "platform/ui/View.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class VideoSearchBarDelegate {
public:
    virtual ~VideoSearchBarDelegate() = default;
    virtual void doSearch(const std::string& text) = 0;
};

class VideoSearchBar : public platform::View, public platform::SearchBarDelegate {
public:
    static std::shared_ptr<VideoSearchBar> create(const platform::Rect& frame = {}) {
        return make<VideoSearchBar>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    bool isFirstResponder() const override;
    void searchBarSearchButtonClicked(platform::SearchBar& bar) override;

    void setDelegate(std::weak_ptr<VideoSearchBarDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<platform::Label>& title() const { return _title; }
    const std::shared_ptr<platform::SearchBar>& searchBar() const { return _searchBar; }

private:
    std::shared_ptr<platform::ImageView> _background;
    std::shared_ptr<platform::Label> _title;
    std::shared_ptr<platform::SearchBar> _searchBar;
    std::weak_ptr<VideoSearchBarDelegate> _delegate;
};

}  // namespace browser
