#pragma once
// One tab of the strip: background by style and selection, title, logo or loading indicator, close
// button and badge. A tap asks its delegate to show the tab, the close button to close it.
#include <memory>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class TapGestureRecognizer;
}  // namespace platform

namespace browser {

class LMTab;
class LMTabBadge;

class LMTabDelegate {
public:
    virtual ~LMTabDelegate() = default;
    // 1 asks to show the tab, 2 to close it.
    virtual void tabTappedWithTapCount(LMTab& tab, int count) = 0;
};

class LMTab : public platform::View, public platform::GestureRecognizerDelegate {
public:
    static constexpr double kWidth = 220;
    static constexpr double kHeight = 34;
    // Where the title starts when no icon shows.
    static constexpr double kTitleX = 25;

    static std::shared_ptr<LMTab> create(const platform::Rect& frame = {}) { return make<LMTab>(frame); }
    void initWithFrame(const platform::Rect& frame) override;

    std::shared_ptr<LMTabDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LMTabDelegate> d) { _delegate = std::move(d); }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::ImageView>& logoView() const { return _logoView; }
    const std::shared_ptr<platform::ImageView>& backgroundView() const { return _backgrounView; }
    const std::shared_ptr<platform::Button>& closeButton() const { return _closeButton; }
    const std::shared_ptr<platform::ActivityIndicatorView>& loadingView() const { return _loadingView; }
    const std::shared_ptr<LMTabBadge>& badge() const { return _badge; }

    bool selected() const { return _selected; }
    void setSelected(bool selected);
    int style() const { return _style; }
    void setStyle(int style);
    bool showCloseButton() const { return _showCloseButton; }
    void setShowCloseButton(bool show);
    // A tab whose start is scrolled out of the strip hides its close button: a lone "×" at the strip's
    // edge would not say which tab it closes.
    bool startScrolledOut() const { return _startScrolledOut; }
    void setStartScrolledOut(bool out);
    void startLoadingAnimation();
    void stopLoadingAnimation();
    bool isLoadingAnimating() const;
    bool showBadge(unsigned count);
    bool hideBadge();
    void shadow(bool shadow);

    void layoutSubviews() override;
    bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;

private:
    void chooseImage();
    // The close button shows unless the style hides it or the tab's start is scrolled out.
    void updateCloseButton();
    void gestureRecognized(platform::GestureRecognizer& recognizer);
    void close();

    std::weak_ptr<LMTabDelegate> _delegate;
    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<platform::ImageView> _backgrounView;
    std::shared_ptr<platform::ImageView> _logoView;
    std::shared_ptr<platform::Button> _closeButton;
    std::shared_ptr<platform::ActivityIndicatorView> _loadingView;
    std::shared_ptr<platform::TapGestureRecognizer> _tapGestureRecognizer;
    bool _selected = false;
    int _style = 0;
    std::shared_ptr<LMTabBadge> _badge;
    bool _showCloseButton = true;
    bool _startScrolledOut = false;
};

}  // namespace browser
