#pragma once
// A suggestion row: icon, title over a grey detail, a fade mask at the right edge when a text runs past
// it, and an arrow that copies the row's text into the address field. `LMCellSearchWithEngine` is the
// first row: the current engine's name over the key, with the magnifier and no arrow.
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace browser {

class LMCellUrlSuggestion;

class LMCellUrlSuggestionDelegate {
public:
    virtual ~LMCellUrlSuggestionDelegate() = default;
    virtual void cellUrlSuggestionUpArrowClicked(LMCellUrlSuggestion& cell) = 0;
};

class LMCellUrlSuggestion : public platform::TableViewCell {
public:
    static std::shared_ptr<LMCellUrlSuggestion> create(const std::string& reuseIdentifier) {
        return makeWithStyle<LMCellUrlSuggestion>(platform::TableViewCellStyle::Subtitle, reuseIdentifier);
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    void layoutSubviews() override;

    // Measures the text and keeps its width + 100 (100 without text).
    void setText(const std::string& text);
    void setDetailText(const std::string& text);
    const std::string& text() const { return _text; }
    const std::string& detailText() const { return _detailText; }
    double textWidth() const { return _textWidth; }
    double detailTextWidth() const { return _detailTextWidth; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::Label>& detailLabel() const { return _detailLabel; }
    const std::shared_ptr<platform::Button>& addArrow() const { return _addArrow; }
    const std::shared_ptr<platform::ImageView>& shadowView() const { return _shadowView; }
    void setDelegate(std::weak_ptr<LMCellUrlSuggestionDelegate> d) { _delegate = std::move(d); }

protected:
    void removeArrow();

private:
    std::weak_ptr<LMCellUrlSuggestionDelegate> _delegate;
    std::shared_ptr<platform::Button> _addArrow;
    std::shared_ptr<platform::Label> _titleLabel, _detailLabel;
    std::shared_ptr<platform::ImageView> _shadowView;
    double _textWidth = 100, _detailTextWidth = 100;
    std::string _text, _detailText;
};

class LMCellSearchWithEngine : public LMCellUrlSuggestion {
public:
    static std::shared_ptr<LMCellSearchWithEngine> create(const std::string& reuseIdentifier) {
        return makeWithStyle<LMCellSearchWithEngine>(platform::TableViewCellStyle::Subtitle, reuseIdentifier);
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    // The text becomes the current engine's name, the detail the key.
    void setKey(const std::string& key);
    const std::string& key() const { return _key; }

private:
    std::string _key;
};

}  // namespace browser
