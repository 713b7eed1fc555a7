/*
 * Folds text for comparison by decomposing it, dropping nonspacing marks and then folding case,
 * all on UTF-16 inside ICU. The prefix test folds both sides in full and compares the resulting
 * UTF-8 bytes.
 */
#include "platform/base/TextFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace platform {

std::string foldedCaseAndDiacritics(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    // If normalization fails, the text goes on undecomposed: case still folds, but precomposed
    // accents stay.
    if (U_FAILURE(status)) decomposed = source;
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        i += U16_LENGTH(c);
    }
    bare.foldCase();
    std::string out;
    bare.toUTF8String(out);
    return out;
}

bool beginsWithIgnoringCaseAndDiacritics(std::string_view text, std::string_view prefix) {
    const std::string folded = foldedCaseAndDiacritics(text);
    const std::string start = foldedCaseAndDiacritics(prefix);
    // A text shorter than the prefix compares unequal; an empty folded prefix matches any text.
    return folded.compare(0, start.size(), start) == 0;
}

}  // namespace platform
