#pragma once

// The engine's shared helper functions: hash texts, percent coding, address and URL parsing, host
// resolution, the one-shot HTTP download, acceleration request signing, device and file helpers, the
// speed-limit levels, time texts and the version number.

#include <cstddef>
#include <cstdint>
#include <string>

struct _HASH {
    uint8_t bytes[20];
};

// Hash text.
void HexToHash(const char* text, uint8_t out[20]);
std::string HashToHex(const uint8_t hash[20]);

// Percent coding.
void UrlEscape(const uint8_t* bytes, size_t length, char* out, size_t* outCount);
// limit: in, the most bytes to write (0: 1024); out, the bytes written. No terminator is written.
void UrlDecode(const char* text, size_t length, uint8_t* out, size_t* limit);
// Length of a percent-coded UTF-8 text in a two-byte-per-character code page; each non-ASCII character
// takes two output positions holding GBK_PLACEHOLDER_BYTE.
void UrlDecodeUtf8(const char* text, size_t length, char* out, size_t* outCount);
void CountUtf8AsGbk(const char* text, size_t length, char* out, size_t* outCount);
constexpr char GBK_PLACEHOLDER_BYTE = '\xA1';

// Addresses and URLs. Addresses and ports come out in network order.
void IpToString(uint32_t address, char out[16]);
uint32_t ParseDecimal(const char* text, int first, int last);
int ParseHttpHost(const char* request, uint32_t* address, uint16_t* port);
int ParseHttpUrl(const char* url, uint32_t* address, uint16_t* port);
int ParseUrlHostPort(const char* url, uint32_t* address, uint16_t* port);
// Through the host-name cache when one runs, else the settings' resolver; 0 when unresolved.
uint32_t ResolveHostName(const char* host);
bool IsHashLink(const char* text, char delimiter);
void GetUrlFileName(const char* url, std::string& out);
const char* FindSnapshotParam(const char* request);

// Downloads the body of an HTTP GET into target; 1 when stored, 0 otherwise (the old target stays).
int HttpGetToFile(const char* url, const char* target);

// Acceleration request signing over bytes 15..29 of the request record (which holds at least 30 bytes).
constexpr size_t REQUEST_RECORD_SIGNED_OFFSET = 15;
constexpr size_t REQUEST_RECORD_SIGNED_LENGTH = 15;
void MakeRequestKey(char out[6], const uint8_t* record);
void MakeRequestAuth(char out[17], const uint8_t* record, uint64_t number, const char* text);

// Device and files.
int GetMacAddr(char out[13]);
// 1 (and the media folder in outPath) when the media folder's file system has more free bytes than needed.
int GetFreeDiskSpace(std::string* outPath, uint64_t needed);
// Replaces characters a file name must not hold by blanks. With "/" gone the name is one path element;
// the one such element that steps out of its folder, "..", becomes " .".
void ReplaceInvalidFileNameChars(char* name);
void ReplaceInvalidFileNameChars(std::string& name);
// Adds 1 to counter and puts "(N)" before the last "." of name (or at its end); at most 511 bytes.
void AddNameNumber(std::string& name, int* counter);
char* VexoStrLower(char* text);

// Time, levels, version.
void GetTimeString(char* buffer, int style);
int SetSpeedLimitLevel(int level);
// The pacing values the message pool applies and its flag (set when the download limit was raised or
// removed; the message pool clears it).
int GetDownloadPacing();
int GetUploadPacing();
void SetPacingValues(int download, int upload);
// Sets both pacing values and marks a raised or removed download limit as SetSpeedLimitLevel does;
// 1 when it was raised or removed, else 0.
int SetPacingValuesAndMark(int download, int upload);
bool TakeSpeedLimitRaised();
bool SpeedLimitRaised();
// version = 21 x 1000000 + YYMMDD of the build date ("Mar 13 2013" gives 21130313).
uint32_t MakeEngineVersion(const char* buildDate = __DATE__);
