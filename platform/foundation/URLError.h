#pragma once
// Errors reported by URL loading: a domain, a code, the failing URL and a description.
#include <string>

#include "platform/base/Value.h"

namespace platform {

struct Error {
    std::string domain;
    int code = 0;
    std::string failingURL;  // "" when the error is not about a URL
    std::string description;
    // Keys "NSErrorFailingURLKey", "NSErrorFailingURLStringKey" and "NSURLErrorFailingURLStringErrorKey" hold
    // the failing URL when there is one; "NSLocalizedDescription" holds the description.
    Value userInfo;

    const std::string& localizedDescription() const { return description; }
};

inline constexpr const char* URLErrorDomain = "NSURLErrorDomain";

enum URLErrorCode : int {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorBadServerResponse = -1011,
    URLErrorUserCancelledAuthentication = -1012,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
};

// An error of URLErrorDomain for `url`, with the standard description of `code` unless one is given.
Error makeURLError(int code, const std::string& url, const std::string& description = "");
// The URL error code for a libcurl result code (CURLcode); URLErrorUnknown for codes without a match.
int urlErrorCodeForCurlCode(int curlCode);

}  // namespace platform
