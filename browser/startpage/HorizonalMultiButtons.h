#pragma once
// A row of text buttons showing as many of its texts as fit in one line, each followed by a gap; a tap
// reports the text's index in the array last given.
#include <cstddef>
#include <memory>
#include <vector>

#include "browser/startpage/TextAttr.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
}

namespace browser {

class HorizonalMultiButtons;

// A range of the given array: the texts from `location` to `location + length - 1` are shown.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

class HorizonalMultiButtonsDelegate {
public:
    virtual ~HorizonalMultiButtonsDelegate() = default;
    virtual void click(HorizonalMultiButtons& row, long index) = 0;
};

class HorizonalMultiButtons : public platform::View {
public:
    static std::shared_ptr<HorizonalMultiButtons> create(const platform::Rect& frame = {}) {
        return make<HorizonalMultiButtons>(frame);
    }

    // Shows the texts that fit with at least `minSpace` between them; an empty array or a fit of none
    // keeps the old buttons.
    TextRange setTextAttributtonArray(const std::vector<TextAttr>& array, double minSpace);
    // The range that would show, without changing anything.
    TextRange getPreferArrayIndex(const std::vector<TextAttr>& array) const;
    void releaseOldButtons();

    void setDelegate(std::weak_ptr<HorizonalMultiButtonsDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    const std::vector<std::shared_ptr<platform::Button>>& textButtons() const { return _textButtons; }
    double minSpace() const { return _minSpace; }

    void layoutSubviews() override;

private:
    void buttonIsClicked(platform::Button& button);

    std::weak_ptr<HorizonalMultiButtonsDelegate> _delegate;
    std::vector<std::shared_ptr<platform::Button>> _textButtons;
    double _minSpace = 0;
};

}  // namespace browser
