#pragma once
// MD5 texts of data and strings: lower-case for data, upper-case for strings (the snapshot and favicon
// file names).
#include <string>
#include <string_view>

namespace platform {
class Data;
}

namespace browser {

namespace DataMd5 {
std::string md5(const platform::Data& data);
}
namespace DataAdditions {
std::string md5Hash(const platform::Data& data);
}
namespace StringMD5 {
// Of the UTF-8 bytes up to the first zero byte.
std::string md5String(std::string_view text);
}  // namespace StringMD5

}  // namespace browser
