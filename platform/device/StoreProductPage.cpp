/*
 * Shows a sheet with a product identifier and a Done button, and records the identifiers loaded in
 * this process. Loading may come before or after the view is built: the identifier is kept in the
 * page, and whichever step runs second puts it in the label.
 */
#include "platform/device/StoreProductPage.h"

#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace platform {
namespace {
// One shared list for the pages of the process; the mutex guards appending and copying.
struct Record {
    std::mutex mutex;
    std::vector<std::string> products;
};
std::shared_ptr<Record> record() { return Singletons::get<Record>(); }
}  // namespace

std::shared_ptr<StoreProductPage> StoreProductPage::create() { return make<StoreProductPage>(); }

void StoreProductPage::loadView() {
    auto sheet = View::create(Screen::mainScreen()->applicationFrame());
    sheet->setBackgroundColor(Color::whiteColor());
    const double width = sheet->bounds().width();
    auto done = Button::buttonWithType(ButtonType::RoundedRect);
    done->setTitle(Bundle::systemText("Done"), ControlStateNormal);
    // The button ends 10 points from the right edge: at width 320 it spans 240 to 310, and the
    // flexible left margin keeps it there when the sheet resizes.
    done->setFrame(Rect(width - 80, 10, 70, 32));
    done->setAutoresizingMask(FlexibleLeftMargin);
    // A strong pointer here would form a cycle from page to view to button to handler and back.
    // shared_from_this() needs the page to be owned by a shared_ptr.
    std::weak_ptr<StoreProductPage> weak = std::static_pointer_cast<StoreProductPage>(shared_from_this());
    done->addTarget(
        this,
        [weak](Control&, Event*) {
            if (auto self = weak.lock()) self->dismiss();
        },
        ControlEventTouchUpInside);
    sheet->addSubview(done);
    _productLabel = Label::create(Rect(10, 60, width - 20, 40));
    _productLabel->setTextAlignment(TextAlignment::Center);
    _productLabel->setAutoresizingMask(FlexibleWidth);
    _productLabel->setText(_product);
    sheet->addSubview(_productLabel);
    setView(sheet);
}

void StoreProductPage::loadProductWithParameters(const Value& parameters,
                                                 std::function<void(bool, const std::string&)> completion) {
    const Value& id = parameters[SKStoreProductParameterITunesItemIdentifier];
    // The number 42 and the text "42" both give "42"; -5 gives "-5", which the digit check
    // refuses.
    std::string text = id.isNumber() ? std::to_string(id.integerValue()) : id.stringValue();
    bool valid = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (valid) {
        _product = text;
        if (_productLabel) _productLabel->setText(text);
        auto r = record();
        std::lock_guard l(r->mutex);
        r->products.push_back(text);
    }
    // A refused identifier leaves the previous product, label and record as they were.
    if (!completion) return;
    RunLoop::main().post([completion, valid] { completion(valid, valid ? "" : "no product identifier"); });
}

void StoreProductPage::dismiss() {
    // This just informs the delegate; the page does not take itself off the screen.
    if (auto d = _delegate.lock()) d->productViewControllerDidFinish(*this);
}

std::vector<std::string> StoreProductPage::loadedProducts() {
    auto r = record();
    std::lock_guard l(r->mutex);
    return r->products;
}

}  // namespace platform
