/*
 * Turns a one-finger single tap into a delegate call: the recognizer's handler runs doClick, which
 * reports the cell if its weakly held delegate still exists.
 */
#include "browser/reader/views/ThumbnailPageCell.h"

#include "browser/reader/Article.h"

namespace browser {

void ThumbnailPageCell::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    auto tap = platform::TapGestureRecognizer::create();
    tap->setNumberOfTapsRequired(1);
    tap->setNumberOfTouchesRequired(1);
    // A raw pointer, so that the handler does not own the cell its recognizer is attached to.
    View* self = this;
    tap->addTarget(this, [self](platform::GestureRecognizer& recognizer) {
        if (recognizer.state() == platform::GestureRecognizerStateRecognized)
            static_cast<ThumbnailPageCell*>(self)->doClick();
    });
    tap->setDelegate(std::dynamic_pointer_cast<platform::GestureRecognizerDelegate>(sharedView()));
    addGestureRecognizer(tap);
}

void ThumbnailPageCell::doClick() {
    if (auto delegate = _delegate.lock()) delegate->ThumbnailPageCellClick(*this);
}

}  // namespace browser
