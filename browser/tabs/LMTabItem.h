#pragma once
// One tab: its strip view, title, address, logo, badge, private flag and the id of its page. A tab
// without a page keeps the id it got from the tab counter (starting at "1000000"); once it has a page its
// id is the page's id.
#include <memory>
#include <optional>
#include <string>

#include "browser/tabs/LMTab.h"
#include "platform/base/URL.h"
#include "platform/base/Value.h"

namespace platform {
class Image;
}

namespace browser {

class LMTabItem;

class LMTabItemDelegate {
public:
    virtual ~LMTabItemDelegate() = default;
    virtual void LMTabItemShowTab(const std::shared_ptr<LMTabItem>& item) = 0;
    virtual void LMTabItemCloseTab(const std::shared_ptr<LMTabItem>& item) = 0;
};

struct _tagLMTabItemState {
    std::uint8_t tabIncognito = 0;
};

class LMTabItem : public LMTabDelegate, public std::enable_shared_from_this<LMTabItem> {
public:
    // The only way to make a tab (there is no plain constructor): a new id, the page id when given.
    static std::shared_ptr<LMTabItem> initWithWebID(const std::optional<std::string>& webID);
    // Resets the process-wide tab counter (tests).
    static void resetTabCounter();

    std::shared_ptr<LMTabItemDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LMTabItemDelegate> d) { _delegate = std::move(d); }
    const std::shared_ptr<LMTab>& tab() const { return _tab; }
    const std::string& ID() const { return _ID; }
    const std::optional<std::string>& webID() const { return _webID; }
    void setWebID(const std::optional<std::string>& webID);
    const std::string& title() const { return _title; }
    void setTitle(const std::string& title);
    bool selected() const { return _selected; }
    void setSelected(bool selected);
    bool incognito() const { return _state.tabIncognito != 0; }
    void setIncognito(bool incognito);
    int style() const;
    void setStyle(int style);
    unsigned badge() const { return _badge; }
    void setBadge(unsigned badge);
    const std::optional<platform::URL>& url() const { return _url; }
    void setUrl(const std::optional<platform::URL>& url) { _url = url; }
    const std::shared_ptr<platform::Image>& logo() const { return _logo; }
    void setLogo(std::shared_ptr<platform::Image> logo);
    const std::string& logoUrl() const { return _logoUrl; }
    void setLogoUrl(const std::string& logoUrl) { _logoUrl = logoUrl; }
    bool canBeClosed() const { return _canBeClosed; }
    void setCanBeClosed(bool canBeClosed);
    bool valid() const { return _valid; }
    void startLoading();
    void stopLoading();

    // The tab list file's entry ({"url", "title", "selected", "incognito"}); nullopt without an address.
    std::optional<platform::Value::Dictionary> serialize() const;
    void deSerialize(const platform::Value& entry);
    std::string description() const;

    void tabTappedWithTapCount(LMTab& tab, int count) override;

    LMTabItem(const LMTabItem&) = delete;
    LMTabItem& operator=(const LMTabItem&) = delete;

private:
    struct Token {};

public:
    explicit LMTabItem(Token) {}

private:
    std::weak_ptr<LMTabItemDelegate> _delegate;
    std::shared_ptr<LMTab> _tab;
    std::string _title;
    bool _selected = false;
    _tagLMTabItemState _state;
    unsigned _badge = 0;
    std::optional<platform::URL> _url;
    std::shared_ptr<platform::Image> _logo;
    std::string _logoUrl;
    std::optional<std::string> _webID;
    std::string _ID;
    bool _canBeClosed = true;
    bool _valid = true;
};

}  // namespace browser
