/*
 * Builds the column's labels anew from a list of texts, giving each one the font and colours
 * stored at that moment.
 */
#include "vexo/uikit/UIMultiLabelView.h"

#include "platform/ui/Label.h"
#include "vexo/uikit/UIViewAdditions.h"

namespace vexo {

void UIMultiLabelView::initWithFrame(const platform::Rect& frame) {
    VLayoutView::initWithFrame(frame);
    setScrollEnabled(true);
}

void UIMultiLabelView::setTexts(const std::vector<std::string>& texts) {
    UIViewAdditions::removeAllSubviews(*this);
    long tag = 0;
    for (const std::string& text : texts) {
        auto label = platform::Label::create();
        label->setTag(tag++);
        label->setFont(_font);
        // The qualified name calls View's own setter directly, without virtual dispatch to an
        // override in the label.
        label->View::setBackgroundColor(_backgroundColor);
        label->setTextColor(_textColor);
        label->setText(text);
        label->sizeToFit();
        addSubview(label);
    }
    setNeedsLayout();
}

}  // namespace vexo
