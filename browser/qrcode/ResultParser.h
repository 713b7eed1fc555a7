#pragma once
// What a decoded text holds, as the scanner keeps it: the text read as a contact card, an e-mail, a
// product or book number, an address, a telephone number, a text message, a place, a calendar event, a
// wireless network or plain text.
#include <string>

namespace browser {

enum class ParsedResultType {
    ADDRESSBOOK,
    EMAIL_ADDRESS,
    PRODUCT,
    URI,
    TEXT,
    GEO,
    TEL,
    SMS,
    CALENDAR,
    WIFI,
    ISBN
};

struct ParsedResult {
    ParsedResultType type = ParsedResultType::TEXT;
    std::string text;  // as decoded
};

class ResultParser {
public:
    // The kind is told by the text's prefix ("MECARD:", "BEGIN:VCARD", "mailto:", "MATMSG:", "tel:", "sms:",
    // "smsto:", "mms:", "geo:", "BEGIN:VEVENT", "WIFI:"), an address with a scheme and "//" or starting
    // "www.", a bare e-mail address, or digits only (8, 12 or 13: a product; 13 starting 978 or 979: a book).
    static ParsedResult parseResult(const std::string& text);
};

}  // namespace browser
