#pragma once
// The component's text extensions: size, progress, play-time and lyric texts, pinyin initials, URL and
// query texts, substring searches between markers, version comparison, digests and the GB percent text.
// Each namespace is one extension; the receiver text is the first argument. Ranges and lengths are in
// UTF-16 units, as the platform counts them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Utf16.h"

namespace platform {
class Data;
}

namespace vexo {

namespace StringInit {
// The data decoded as GB 18030; nullopt when it does not decode.
std::optional<std::string> stringWithGBData(const platform::Data& data);
std::string stringWithInt(int value);
}  // namespace StringInit

namespace StringSubstring {
// From the smaller of the two range starts, as long as the distance between the starts.
std::string substringBetweenRange(std::string_view text, platform::Utf16Range first, platform::Utf16Range second);
// The text after the range.
std::string substringAfterRange(std::string_view text, platform::Utf16Range range);
std::optional<std::string> substringAfterString(std::string_view text, std::string_view marker);
// The text between the first occurrence of `first` and the next occurrence of `second` after it; a
// warning when either is missing.
std::optional<std::string> substringBetweenStrings(std::string_view text, std::string_view first,
                                                   std::string_view second);
std::optional<std::string> substringBetweenString(std::string_view text, std::string_view marker);
}  // namespace StringSubstring

namespace StringPinyin {
// Each ideograph becomes its pinyin initial; any other unit is lower-cased (when an upper-case ASCII
// letter) and appended after one blank.
std::string firstPinYin(std::string_view text);
}  // namespace StringPinyin

namespace StringURL {
// Form encoding of the UTF-8 bytes: blank -> "+", - . _ ~ letters and digits stay, the rest "%XX".
std::string urlencode(std::string_view text);
// The encoding (a name platform::TextEncoding knows) for an HTML charset name: "" -> UTF-8, "GB..." ->
// GB18030, "ISO-8859-n" -> that encoding (ISO-8859-1 when iconv lacks it), anything else UTF-8.
std::string htmlContentStringEncoding(std::string_view charset);
}  // namespace StringURL

namespace StringVexo {
// "%.2fGB" from 1 GiB, "%dMB" from 1 MiB, else "%dKB".
std::string stringWithFileLen(std::int64_t length);
// "done / total" on a tablet, "done/total" on a phone (VXIsPad).
std::string stringWithFileLen(std::int64_t length, float downloadProgress);
}  // namespace StringVexo

namespace StringTime {
// "%02d:%02d:%02d" of the rounded seconds.
std::string stringPlayTimeWidthTime(double seconds);
}  // namespace StringTime

namespace StringLyric {
// The seconds of a lyric time tag: "[01:23.45]" and "[01:23]" give 83. Only the first tag counts; a text
// without a point or a closing bracket after its colon has seconds 0 ("01:23" gives 60).
double lyricTime(std::string_view tag);
}  // namespace StringLyric

namespace StringVXAdditions {
bool isWhitespaceAndNewlines(std::string_view text);
bool isEmptyOrWhitespace(std::string_view text);
// key=value pairs separated by "&" or ";", percent escapes replaced in `encoding`; only pieces of exactly
// two parts count; later keys win.
std::map<std::string, std::string> queryDictionaryUsingEncoding(std::string_view text,
                                                                std::string_view encoding = "UTF-8");
// Every key with all its values in order; a piece without "=" adds nullopt (the null object).
std::map<std::string, std::vector<std::optional<std::string>>> queryContentsUsingEncoding(
    std::string_view text, std::string_view encoding = "UTF-8");
// Appends "?k=v&..." (or "&..." when the text has a "?"), "?" and "=" in values escaped.
std::string stringByAddingQueryDictionary(std::string_view text, const std::map<std::string, std::string>& query);
std::optional<std::string> substringToString(std::string_view text, std::string_view marker);
std::optional<std::string> substringFromString(std::string_view text, std::string_view marker);
enum SearchOptions : unsigned { CaseInsensitiveSearch = 1, BackwardsSearch = 4 };
// Case-insensitive search folds ASCII letters.
std::optional<std::string> substringFromString(std::string_view text, std::string_view marker, unsigned options);
std::optional<std::string> substringBetweenString(std::string_view text, std::string_view first,
                                                  std::string_view second);
// `first` is searched inside `range` only; `second` after it to the end.
std::optional<std::string> substringBetweenString(std::string_view text, std::string_view first,
                                                  std::string_view second, platform::Utf16Range range);
// -1, 0 or 1: the part before the letter "a" compared component by component (numerically where both
// components are numbers), then the pre-release number after "a" (a version without one is later).
int versionStringCompare(std::string_view version, std::string_view other);
std::string md5Hash(std::string_view text);
std::string sha1Hash(std::string_view text);
}  // namespace StringVXAdditions

namespace StringCodeConvert {
// The text's GB 2312 bytes as "%XX%XX..." (two upper-case digits each); nullopt when it does not convert
// or needs more than 1000 bytes.
std::optional<std::string> urlContainChineseWord(std::string_view text);
}  // namespace StringCodeConvert

namespace DataVXCategory {
// GB-encoded XML made UTF-8: decoded as GB 18030, encoding="GBK" and encoding="gb2312" rewritten as
// encoding="UTF-8"; nullopt when the data is no GB 18030 text.
std::optional<platform::Data> dataWithGBEncodedXMLData(const platform::Data& data);
std::string md5Hash(const platform::Data& data);
std::string sha1Hash(const platform::Data& data);
std::string hexString(const platform::Data& data);
}  // namespace DataVXCategory

}  // namespace vexo
