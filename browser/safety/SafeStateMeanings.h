#pragma once
// The four meanings a page's safety state is explained by (unchecked, safe, no verdict, risk): the text
// keys of their title and detail, their icon and their title colour. The safety sign's tip and the intro
// view both show them.
#include <string>

#include "platform/ui/Color.h"

namespace browser {

enum class SafeStateMeaning { Unchecked = 0, Safe = 1, Unknown = 2, Risk = 3 };

struct SafeStateExplanation {
    const char* titleKey;
    const char* detailKey;
    const char* image;
    platform::Color titleColor;
};

const SafeStateExplanation& explanationOf(SafeStateMeaning meaning);
// The detail lines' grey.
platform::Color safeStateDetailColor();

}  // namespace browser
