#pragma once
// The store product sheet stand-in: a controller presented modally once its product is loaded. Loading a
// product records it (there is no store to reach) and answers on the main thread; the sheet shows the
// product's identifier and a Done button, which (like dismiss) tells the delegate the sheet finished.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/ui/ViewController.h"

namespace platform {

inline constexpr const char* SKStoreProductParameterITunesItemIdentifier = "id";

class StoreProductPage;

class StoreProductPageDelegate {
public:
    virtual ~StoreProductPageDelegate() = default;
    virtual void productViewControllerDidFinish(StoreProductPage& page) = 0;
};

class Label;

class StoreProductPage : public ViewController {
public:
    static std::shared_ptr<StoreProductPage> create();
    StoreProductPage() = default;
    void setDelegate(std::weak_ptr<StoreProductPageDelegate> delegate) { _delegate = std::move(delegate); }
    // Parameters must name the product (SKStoreProductParameterITunesItemIdentifier, a number or digits);
    // the completion gets (true, "") or (false, reason).
    void loadProductWithParameters(const Value& parameters,
                                   std::function<void(bool loaded, const std::string& error)> completion);
    void dismiss();  // the user closed the sheet
    // The product shown: the identifier of the last product loaded ("" before).
    const std::string& product() const { return _product; }
    // Every product loaded in this process, in order (tests, scripted runs).
    static std::vector<std::string> loadedProducts();

    void loadView() override;
    const std::shared_ptr<Label>& productLabel() const { return _productLabel; }

private:
    std::weak_ptr<StoreProductPageDelegate> _delegate;
    std::string _product;
    std::shared_ptr<Label> _productLabel;
};

}  // namespace platform
