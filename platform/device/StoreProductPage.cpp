#include "platform/device/StoreProductPage.h"

#include <mutex>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"

namespace platform {
namespace {
struct Record {
    std::mutex mutex;
    std::vector<std::string> products;
};
std::shared_ptr<Record> record() { return Singletons::get<Record>(); }
}  // namespace

std::shared_ptr<StoreProductPage> StoreProductPage::create() {
    return std::shared_ptr<StoreProductPage>(new StoreProductPage());
}

void StoreProductPage::loadProductWithParameters(const Value& parameters,
                                                 std::function<void(bool, const std::string&)> completion) {
    const Value& id = parameters[SKStoreProductParameterITunesItemIdentifier];
    std::string text = id.isNumber() ? std::to_string(id.integerValue()) : id.stringValue();
    bool valid = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (valid) {
        auto r = record();
        std::lock_guard l(r->mutex);
        r->products.push_back(text);
    }
    if (!completion) return;
    RunLoop::main().post([completion, valid] { completion(valid, valid ? "" : "no product identifier"); });
}

void StoreProductPage::dismiss() {
    if (auto d = _delegate.lock()) d->productViewControllerDidFinish(*this);
}

std::vector<std::string> StoreProductPage::loadedProducts() {
    auto r = record();
    std::lock_guard l(r->mutex);
    return r->products;
}

}  // namespace platform
