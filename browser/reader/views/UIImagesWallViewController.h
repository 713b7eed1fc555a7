#pragma once
// The modal picture story screen of an article: the story view full screen, opened at `index`; back
// restores the reader's earlier full-screen state and closes the screen. It follows the browser's
// rotation lock, but turns once when the device was found in another orientation than the locked one.
#include <memory>

#include "browser/reader/views/RSSImageStoryNavigationView.h"
#include "platform/ui/ViewController.h"

namespace browser {

class Article;

class UIImagesWallViewController : public platform::ViewController,
                                   public RSSImageStoryNavigationViewDataSource,
                                   public RSSImageStoryNavigationViewDelegate {
public:
    static std::shared_ptr<UIImagesWallViewController> create();
    ~UIImagesWallViewController() override;

    const std::shared_ptr<Article>& article() const { return _article; }
    void setArticle(std::shared_ptr<Article> article) { _article = std::move(article); }
    // The picture selected when the screen comes up (among the pictures with a non-zero width).
    int index() const { return _index; }
    void setIndex(int index) { _index = index; }
    const std::shared_ptr<RSSImageStoryNavigationView>& navigationView() const { return _navigationView; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    void didBecameActive();
    void willEnterForgound();

    std::shared_ptr<Article> rssArticleForImageStoryNavigationView(RSSImageStoryNavigationView&) override {
        return _article;
    }
    void imageStoryNavigationViewEnterToDetailViewUrl(RSSImageStoryNavigationView&,
                                                      const std::string&) override {}
    void imageStoryNavigationViewEnterToOriginalSiteUrl(RSSImageStoryNavigationView&,
                                                        const std::string&) override {}
    void backToDetailViewForImageStoryNavigationView(RSSImageStoryNavigationView&) override;

private:
    void checkFirstRotate(int orientation);

    bool _isFirstRotate = false;
    std::shared_ptr<Article> _article;
    int _index = 0;
    std::shared_ptr<RSSImageStoryNavigationView> _navigationView;
    bool _preFullScreen = false;
};

}  // namespace browser
