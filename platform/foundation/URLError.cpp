/*
 * Turns load failures into Error values and maps libcurl's result codes onto the URL loading
 * codes. The int from urlErrorCodeForCurlCode is of the kind makeURLError takes as its code, and
 * makeURLError then fills in the domain, the text and the userInfo. Neither function keeps state
 * between calls, so the result depends on the arguments alone.
 */
#include "platform/foundation/URLError.h"

#include <curl/curl.h>

namespace platform {

namespace {
// Returns string literals, so the pointer stays valid for the whole run. URLErrorUnknown has no
// case of its own: -1 takes the default branch, like every code not listed, and the result is
// never null.
const char* standardDescription(int code) {
    switch (code) {
        case URLErrorCancelled:
            return "cancelled";
        case URLErrorBadURL:
            return "bad URL";
        case URLErrorTimedOut:
            return "The request timed out.";
        case URLErrorUnsupportedURL:
            return "unsupported URL";
        case URLErrorCannotFindHost:
            return "A server with the specified hostname could not be found.";
        case URLErrorCannotConnectToHost:
            return "Could not connect to the server.";
        case URLErrorNetworkConnectionLost:
            return "The network connection was lost.";
        case URLErrorHTTPTooManyRedirects:
            return "too many HTTP redirects";
        case URLErrorNotConnectedToInternet:
            return "The Internet connection appears to be offline.";
        case URLErrorBadServerResponse:
            return "bad server response";
        case URLErrorUserCancelledAuthentication:
            return "cancelled authentication";
        case URLErrorSecureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case URLErrorServerCertificateUntrusted:
            return "The certificate for this server is invalid.";
        default:
            return "unknown error";
    }
}
}  // namespace

// With code -1001, a URL and no description, the text becomes "The request timed out." and
// userInfo gets four entries; with an empty URL it gets one. The code is not checked against the
// enum.
Error makeURLError(int code, const std::string& url, const std::string& description) {
    Error error;
    error.domain = URLErrorDomain;
    error.code = code;
    error.failingURL = url;
    // Settled before userInfo is built, because the dictionary below reads it back; that keeps
    // both texts the same.
    error.description = description.empty() ? standardDescription(code) : description;
    error.userInfo = Value::dictionary({{"NSLocalizedDescription", Value(error.description)}});
    // Without a URL the three keys stay absent instead of holding "".
    if (!url.empty()) {
        error.userInfo.set("NSErrorFailingURLKey", Value(url));
        error.userInfo.set("NSErrorFailingURLStringKey", Value(url));
        error.userInfo.set("NSURLErrorFailingURLStringErrorKey", Value(url));
    }
    return error;
}

// Several curl codes share one result, so the mapping cannot be reversed; keep the curl code if
// the detail matters. CURLE_OK has no case and would come back as URLErrorUnknown, so sort out
// success before calling.
int urlErrorCodeForCurlCode(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_ABORTED_BY_CALLBACK:
            return URLErrorCancelled;
        case CURLE_URL_MALFORMAT:
            return URLErrorBadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return URLErrorUnsupportedURL;
        case CURLE_OPERATION_TIMEDOUT:
            return URLErrorTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return URLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return URLErrorCannotConnectToHost;
        // Exchanges that broke off; CURLE_PARTIAL_FILE, for one, means fewer bytes came than were
        // announced.
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return URLErrorNetworkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return URLErrorBadServerResponse;
        case CURLE_TOO_MANY_REDIRECTS:
            return URLErrorHTTPTooManyRedirects;
        case CURLE_PEER_FAILED_VERIFICATION:
        // Only trust exceptions pin keys: a key other than the accepted one is a certificate not trusted.
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return URLErrorServerCertificateUntrusted;
        // Failures of the TLS setup itself give -1200, apart from the -1202 above for a
        // certificate that is not trusted.
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return URLErrorSecureConnectionFailed;
        default:
            return URLErrorUnknown;
    }
}

}  // namespace platform
