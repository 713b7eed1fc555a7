#include "browser/shell/categories/DigestCategories.h"

#include "platform/base/Digest.h"

namespace browser {

std::string DataMd5::md5(const platform::Data& data) {
    return platform::Digest::hex(platform::DigestAlgorithm::MD5, data, false);
}

std::string DataAdditions::md5Hash(const platform::Data& data) { return DataMd5::md5(data); }

std::string StringMD5::md5String(std::string_view text) {
    std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    return platform::Digest::hex(platform::DigestAlgorithm::MD5, text, true);
}

}  // namespace browser
