#pragma once
// The teaser label of a thumbnail cell: its text, cut to what the box holds (an estimate from the width of
// one wide character) and ended with "...", drawn as one laid-out frame with character and line spacing.
#include <memory>
#include <string>

#include "platform/ui/Label.h"

namespace browser {

class TextLayoutLabel : public platform::Label {
public:
    static std::shared_ptr<TextLayoutLabel> create(const platform::Rect& frame = {}) {
        return make<TextLayoutLabel>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    double characterSpacing() const { return _characterSpacing; }
    void setCharacterSpacing(double spacing);
    double linesSpacing() const { return _linesSpacing; }
    void setLinesSpacing(double spacing);

    // How many characters the label's box holds by the estimate; 0 when none.
    long capacity() const;
    // The text as drawn: cut to capacity − 1 characters and "..." when it has capacity characters or more.
    std::string displayText() const;
    void drawTextInRect(const platform::Rect& rect) override;

private:
    double _characterSpacing = 2;
    double _linesSpacing = 5;
};

}  // namespace browser
