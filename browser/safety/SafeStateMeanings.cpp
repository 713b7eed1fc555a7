/*
 * Holds the one table of texts, icons and colours for the safety states, so the views showing them
 * agree.
 */
#include "browser/safety/SafeStateMeanings.h"

namespace browser {
namespace {

platform::Color in256ths(int red, int green, int blue) { return platform::Color{red / 256.0, green / 256.0, blue / 256.0, 1.0}; }

}  // namespace

const SafeStateExplanation& explanationOf(SafeStateMeaning meaning) {
    // Rows must stay in the enum's numeric order, since the value is the index and is not
    // range-checked. The table is static, so returned references stay valid after the call.
    static const SafeStateExplanation explanations[] = {
        {"KLSafeChecker_Title_Unchecked", "KLSafeChecker_Unchecked", "ic_ip_pop1.png", in256ths(143, 149, 156)},
        {"KLSafeChecker_Title_Safe", "KLSafeChecker_Safe", "netsafe.png", in256ths(31, 151, 1)},
        {"KLSafeChecker_Title_Unknown", "KLSafeChecker_Unknown", "netunkown.png", in256ths(201, 161, 1)},
        {"KLSafeChecker_Title_Risk", "KLSafeChecker_Risk", "netdanger.png", in256ths(195, 0, 22)},
    };
    return explanations[static_cast<int>(meaning)];
}

platform::Color safeStateDetailColor() { return in256ths(143, 149, 156); }

}  // namespace browser
