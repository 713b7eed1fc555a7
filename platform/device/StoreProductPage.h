#pragma once
// The store product sheet stand-in: loading a product records it (there is no store to reach) and answers
// on the main thread; dismissing tells the delegate the sheet finished.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace platform {

inline constexpr const char* SKStoreProductParameterITunesItemIdentifier = "id";

class StoreProductPage;

class StoreProductPageDelegate {
public:
    virtual ~StoreProductPageDelegate() = default;
    virtual void productViewControllerDidFinish(StoreProductPage& page) = 0;
};

class StoreProductPage : public std::enable_shared_from_this<StoreProductPage> {
public:
    static std::shared_ptr<StoreProductPage> create();
    void setDelegate(std::weak_ptr<StoreProductPageDelegate> delegate) { _delegate = std::move(delegate); }
    // Parameters must name the product (SKStoreProductParameterITunesItemIdentifier, a number or digits);
    // the completion gets (true, "") or (false, reason).
    void loadProductWithParameters(const Value& parameters,
                                   std::function<void(bool loaded, const std::string& error)> completion);
    void dismiss();  // the user closed the sheet
    // Every product loaded in this process, in order (tests, scripted runs).
    static std::vector<std::string> loadedProducts();

private:
    StoreProductPage() = default;
    std::weak_ptr<StoreProductPageDelegate> _delegate;
};

}  // namespace platform
