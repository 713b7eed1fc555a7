#pragma once
// The tiles of the reader's start page: a channel tile (picture, title, delete button) or the add tile,
// the my-microblog tile, and the small page counter the start grid keeps.
#include <memory>
#include <string>

#include "browser/microblog/WeiboNewMessageGetter.h"
#include "browser/shell/utilities/UpdateMessageCount.h"
#include "browser/subscribe/ChannelImageRequest.h"
#include "platform/base/Value.h"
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
    // A colour number "1" to "4" of the grid's first-generation palette; the grid assigns none.
    const std::string& backColorIndex() const { return _backColorIndex; }
    void setBackColorIndex(const std::string& index) { _backColorIndex = index; }
    // Carried for callers; the tile itself neither sets nor reads them.
    const std::shared_ptr<platform::ImageView>& headerImageView() const { return _headerImageView; }
    void setHeaderImageView(std::shared_ptr<platform::ImageView> view) { _headerImageView = std::move(view); }
    const std::shared_ptr<platform::Button>& logQuitButton() const { return _logQuitButton; }
    void setLogQuitButton(std::shared_ptr<platform::Button> button) { _logQuitButton = std::move(button); }
    bool logon() const { return _logon; }
    void setLogon(bool logon) { _logon = logon; }

    // Places the title: (14, 8, 206, 30) ((26, 20, 218, 30) on a first-generation tablet), any number of
    // lines, tail-truncated, then sized to fit its text (at most down to the picture's bottom).
    void adjustHaderLabelFrame(platform::Label& label) const;
    // The image drawn to cover the size, anchored at the top left (cut on the right or at the bottom).
    static std::shared_ptr<platform::Image> scaleToSize(platform::Size size,
                                                        const std::shared_ptr<platform::Image>& image);
    // YES: the content shrinks to 0.92 in 0.3 s, then the delete button shows. NO: the delete button hides
    // at once and the content grows back.
    void changeEditMode(bool edit);
    // {"title", "icon" (the picture's address), "channel" (the key)}; empty for the add tile.
    platform::Value getChannelInfo() const;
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
    std::string _backColorIndex;
    std::shared_ptr<platform::ImageView> _headerImageView;
    std::shared_ptr<platform::Button> _logQuitButton;
    bool _logon = false;
};

// The my-microblog tile: "@name" of the signed-in account as title (the channel title otherwise), the
// account's avatar as picture, and an unread badge fed by a home-timeline poller that counts the posts
// newer than `since_id`.
class MyWeiboColumnView : public ColumnView,
                          public UpdateMessageCountDelegate,
                          public WeiboNewMessageGetterDelegate,
                          public ChannelImageRequestHelperDelegate {
public:
    // The poller's timeline: the signed-in user's home timeline.
    static constexpr int kPollerType = 105;
    // Counts above this stop the poller and show "50+".
    static constexpr int kMaxCountedPosts = 49;

    static std::shared_ptr<MyWeiboColumnView> initWithType(int type, std::shared_ptr<ChannelData> channel);
    ~MyWeiboColumnView() override;

    // The avatar is scaled when it arrives, not on layout.
    void layoutSubviews() override {}
    // Takes the account anew (after a sign-in or log-out): title, avatar, badge and poller.
    void onWeiboUpdateCurrentUser();
    // Shows the stored count and moves the poller on to the newest cached post of the home timeline.
    void onShowStartView();
    // Fetches the account's avatar when signed in; the default picture otherwise.
    void reloadImage();
    // Shows the image; writes it to the avatar file when its PNG data differs from the shown picture's.
    void changeImage(const std::shared_ptr<platform::Image>& image);
    void cacheImage(const platform::Data& data);
    // Caches/ChannelImages/ + the channel's large-picture file name.
    std::string avatarCachePath() const;
    void startGetter();
    void stopGetter();
    // A number: the unread count; a string: the id of the newest post seen, which hides the badge and
    // moves the poller forward to it.
    void updateMessageCount(const platform::Value& count) override;
    void updateMessageCountInternal(int count);

    void WeiboNewMessageGetterCount(WeiboNewMessageGetter& getter, int count) override;
    void onImageRequestFinished(ChannelImageRequestHelper& helper, std::size_t context,
                                const platform::Data& image) override;
    void onImageRequestFailed(ChannelImageRequestHelper& helper, std::size_t context) override;

    const std::shared_ptr<UpdateMessageCount>& badge() const { return _updateMessageCount; }
    const std::shared_ptr<WeiboNewMessageGetter>& getter() const { return _getter; }
    const std::shared_ptr<ChannelImageRequestHelper>& imageRequest() const { return _imageReq; }
    const std::string& sinceId() const { return _sinceId; }

protected:
    void setUp(int type, std::shared_ptr<ChannelData> channel) override;

private:
    void restartGetterFrom(const std::string& sinceId);

    std::shared_ptr<UpdateMessageCount> _updateMessageCount;
    std::shared_ptr<WeiboNewMessageGetter> _getter;
    std::shared_ptr<ChannelImageRequestHelper> _imageReq;
    std::string _sinceId = "0";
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
