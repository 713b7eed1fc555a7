#pragma once
// The tiles of the reader's start page: a channel tile (picture, title, delete button) or the add tile,
// the my-microblog tile, and the small page counter the start grid keeps.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class ChannelData;
class ColumnView;

// Tile types.
inline constexpr int kColumnTypeLook = 6;
inline constexpr int kColumnTypeAdd = 7;

class ColumnViewDelegate {
public:
    virtual ~ColumnViewDelegate() = default;
    virtual void columnViewWillSelected(ColumnView& column) = 0;
    virtual void columnViewDidSelected(ColumnView& column) = 0;
    virtual void columnViewDeleteIconClicked(ColumnView& column) = 0;
};

class ColumnView : public platform::View {
public:
    // A tile of the type for the channel (none for the add tile).
    static std::shared_ptr<ColumnView> initWithType(int type, std::shared_ptr<ChannelData> channel);

    int type() const { return _type; }
    const std::shared_ptr<ChannelData>& channel() const { return _channel; }
    ColumnViewDelegate* delegate() const { return _delegate; }
    void setDelegate(ColumnViewDelegate* delegate) { _delegate = delegate; }

    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::Label>& digestLabel() const { return _digestLabel; }
    const std::shared_ptr<platform::ImageView>& thumbImageView() const { return _thumbImageView; }
    const std::shared_ptr<platform::Button>& deleteButton() const { return _btnDelete; }
    const std::shared_ptr<platform::View>& contentView() const { return _contentView; }
    const std::shared_ptr<platform::Image>& channelImage() const { return _channelImage; }

    // Places the title: (14, 8, 206, 30) ((26, 20, 218, 30) on a first-generation tablet), any number of
    // lines, tail-truncated, then sized to fit its text.
    void adjustHaderLabelFrame(platform::Label& label) const;
    // The image drawn to cover the size, anchored at the top left (cut on the right or at the bottom).
    static std::shared_ptr<platform::Image> scaleToSize(platform::Size size,
                                                        const std::shared_ptr<platform::Image>& image);
    // YES: the content shrinks to 0.92 in 0.3 s, then the delete button shows. NO: the delete button hides
    // at once and the content grows back.
    void changeEditMode(bool edit);
    bool isContentScaled() const;
    void doDelete();

    void layoutSubviews() override;
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;

protected:
    virtual void setUp(int type, std::shared_ptr<ChannelData> channel);
    void setChannelImage(std::shared_ptr<platform::Image> image) { _channelImage = std::move(image); }
    bool isIpad1() const { return _isIpad1; }

private:
    void loadNewsSubviews();
    void loadColumnAddView();

    int _type = 0;
    std::shared_ptr<ChannelData> _channel;
    ColumnViewDelegate* _delegate = nullptr;
    bool _isIpad1 = false;
    std::shared_ptr<platform::Image> _channelImage;
    std::shared_ptr<platform::View> _contentView;
    std::shared_ptr<platform::ImageView> _thumbImageView;
    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<platform::Label> _digestLabel;
    std::shared_ptr<platform::Button> _btnDelete;
};

// The my-microblog tile: "@name" of the signed-in account as title, the channel title otherwise.
class MyWeiboColumnView : public ColumnView {
public:
    static std::shared_ptr<MyWeiboColumnView> initWithType(int type, std::shared_ptr<ChannelData> channel);
    // Takes the account's name anew (after a sign-in or log-out).
    void onWeiboUpdateCurrentUser();
    ~MyWeiboColumnView() override;

protected:
    void setUp(int type, std::shared_ptr<ChannelData> channel) override;
};

// The page counter: "index/amount".
class SlideIconView : public platform::View {
public:
    static platform::Size suggestedSize() { return {39, 17}; }
    void initWithFrame(const platform::Rect& frame) override;
    void setDotAmount(unsigned amount, unsigned highlightedIndex);
    unsigned amount() const { return _amount; }
    unsigned index() const { return _indx; }
    const std::shared_ptr<platform::Label>& pageCountLabel() const { return _pageCountLabel; }

private:
    std::shared_ptr<platform::ImageView> _bgImageView;
    std::shared_ptr<platform::Label> _pageCountLabel;
    unsigned _amount = 0;
    unsigned _indx = 0;
};

}  // namespace browser
