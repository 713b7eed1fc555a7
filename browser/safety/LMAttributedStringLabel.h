#pragma once
// The certificate alert's message: a label that draws its own text with line spacing 10 in a light face of
// size 15, grey, with the part from its 9th character up to the first full-width comma (the host) in
// amber. A text of 8 characters or fewer, or one without that comma after them, is all grey. The label's
// own font and colour are not used.
#include <memory>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Label.h"

namespace browser {

class LMAttributedStringLabel : public platform::Label {
public:
    static std::shared_ptr<LMAttributedStringLabel> create(const platform::Rect& frame = {}) {
        return make<LMAttributedStringLabel>(frame);
    }
    // The text as it is drawn.
    static platform::AttributedString attributedText(const std::string& text);
    void drawRect(const platform::Rect& rect) override;
};

}  // namespace browser
