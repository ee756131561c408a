#pragma once

// A small blocking HTTP client: GET returns the body as a byte stream, POST sends form fields and
// returns the body as text, parseUrl splits a URL.
//
//     AutoPtr<HttpInputStream> body = makeHttpRequestGET(url, 60000);
//     Optional<String> version = body->getEntityTag();        // quotes included
//     Io::forwardStreamToFile(*body, target);
//
// Every request carries "Content-Type: application/x-www-form-urlencoded" (GET too) and the user
// agent "OstrelRenderer". A response of any status is returned with its body; getStatusCode tells
// which it was. Certificates are always checked. Redirects are followed (at most 10, never from
// https to http) and the stream is that of the final response.
//
// The time-out limits connecting and each wait for data, never the transfer as a whole: a slow but
// steady download completes, a server that stops sending fails after about the time-out. A body
// that ends before its Content-Length, a chunked body cut short or a reset make the read throw
// "Failed to read response from " + url + "\nError: " + the error text, so a truncated body never
// passes for a complete one.

#include "ostrellib/common/api.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/stream.h"

#include <cstdint>
#include <utility>

namespace Ostrel {

struct ParsedUrl {
    String protocol; // lower case
    String host;     // lower case
    String path;     // after the host and port, without its leading "/", not decoded
    uint16_t port = 0;
};

class OSTRELLIB_API HttpInputStream : public Io::BinaryInputStream {
public:
    ~HttpInputStream() override;
    // The Content-Length of the response; nothing when absent or not a number.
    virtual Optional<int64_t> getContentLength() const = 0;
    // The ETag of the response as sent (quotes included); nothing when absent.
    virtual Optional<String> getEntityTag() const = 0;
    // The status code of the final response (after redirects), such as 200 or 404.
    virtual int32_t getStatusCode() const = 0;
};

// "Malformed URL", or "Cannot determine port number for protocol '<protocol>'".
OSTRELLIB_API Expected<ParsedUrl, String> parseUrl(const String& url);

// Throws Exception: "URL malformed: " + url, "Failed to initialize Internet interface.\nError: ...",
// "Failed to connect to server '<host>' on port <port>\nError: ...", "Failed to send GET request to "
// + url + "\nError: ...".
OSTRELLIB_API AutoPtr<HttpInputStream> makeHttpRequestGET(const String& url, int64_t timeout);

// The whole body as UTF-8 text with CR LF and lone CR read as LF, or the message of the Exception that
// the request or the reading threw.
OSTRELLIB_API Expected<String, String> makeHttpRequestPOST(const String& url,
                                                           ArrayView<const std::pair<String, String>> fields,
                                                           int64_t timeout);

} // namespace Ostrel
