// The HTTP client's request core over the internet client of the platform layer.

#include "ostrellib/net/http.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/textstream.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/internet.h"
#include "ostrellib/platform/winapi.h"
#include "ostrellib/utility/regexp.h"

#include <cctype>
#include <string>

namespace Ostrel {

namespace {

// Sends blocking HTTP requests and hands the response body out as a stream or as text. GET and
// POST share makeHttpRequest, which takes the URL apart with parseUrl, opens the session,
// connection and request handles in that order, sends, and returns a stream that owns all three.
// Errors travel as Exception up to the public calls: GET lets them through, while POST catches
// them and returns their text. Body bytes are fetched only as the caller reads, so a read can
// still fail after the request itself succeeded.
const String& requestHeaders() {
    static const String headers(u"Content-Type: application/x-www-form-urlencoded");
    return headers;
}

std::string bytesOf(const String& text) { return std::string(text.toUtf8().get()); }

// Works on UTF-8 bytes, so one character can give several escapes: U+00E9 is C3 A9 and becomes
// "%c3%a9". The c < 128 test comes before isalnum because a locale may count higher bytes as
// letters, and those must be escaped.
String percentEncoded(const String& text) {
    static const char digits[] = "0123456789abcdef";
    const String::CharBuffer<char> utf8 = text.toUtf8();
    String out;
    for (int i = 0; i < utf8.getLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.get()[i]);
        if ((c < 128 && std::isalnum(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
            out << char(c);
        } else {
            // The high four bits come first: for 0xC3, c >> 4 is 12, giving 'c', and c & 15 is 3,
            // giving '3'.
            out << '%' << digits[c >> 4] << digits[c & 15];
        }
    }
    return out;
}

// Replacing after the encoding is unambiguous: a literal '+' is already "%2b" and a literal '%' is
// "%25", so a "%20" found here can only come from a space. "a b+c" becomes "a+b%2bc".
String formEncoded(const String& text) {
    String out = percentEncoded(text);
    out.replaceAll(String(u"%20"), String(u"+"));
    return out;
}

class HttpInputStreamImpl : public HttpInputStream {
public:
    explicit HttpInputStreamImpl(const String& url) : m_url(url) {}
    // Closes in the reverse order of opening, since the request belongs to the connection and the
    // connection to the session. When makeHttpRequest throws half way, the handles it did not
    // reach are still null here.
    ~HttpInputStreamImpl() override {
        Host::internetCloseHandle(m_request);
        Host::internetCloseHandle(m_connection);
        Host::internetCloseHandle(m_internet);
    }

    Optional<int64_t> getContentLength() const override {
        std::string value;
        int64_t length = 0;
        if (!Host::httpQueryHeader(m_request, "Content-Length", value) ||
            !fromString(String::fromUtf8(value.c_str()), length))
            return Optional<int64_t>();
        return Optional<int64_t>(length);
    }

    Optional<String> getEntityTag() const override {
        std::string value;
        if (!Host::httpQueryHeader(m_request, "ETag", value))
            return Optional<String>();
        return Optional<String>(String::fromUtf8(value.c_str()));
    }

    int32_t getStatusCode() const override {
        uint32_t status = 0;
        // the stream exists only once the response's headers are in, so the code is always there
        return Host::httpQueryStatusCode(m_request, status) ? int32_t(status) : 0;
    }

    Host::HINTERNET m_internet = nullptr;
    Host::HINTERNET m_connection = nullptr;
    Host::HINTERNET m_request = nullptr;

protected:
    // Returns the number of bytes got, which may be less than count; 0 means the end or a count
    // below 1. The end is noticed only when a read yields nothing, so eofImpl is still false just
    // after the last byte was delivered.
    int64_t readImpl(void* buffer, int64_t count) override {
        if (count < 1 || m_end)
            return 0;
        // the platform takes a 32-bit count; cutting 4 GiB to 32 bits would ask for nothing
        const uint32_t ask = count > int64_t(0xFFFFFFFF) ? 0xFFFFFFFFu : uint32_t(count);
        uint32_t got = 0;
        if (!Host::internetReadFile(m_request, buffer, ask, got)) {
            // a body cut short must not look complete
            m_end = true;
            // m_end is already set, so the failure is thrown once and later reads return 0 without
            // touching the request again.
            throw Exception(String(u"Failed to read response from ") + m_url + u"\nError: " +
                            WinApi::getLastErrorMessage());
        }
        if (got == 0)
            m_end = true;
        return int64_t(got);
    }

    bool eofImpl() const override { return m_end; }

private:
    String m_url;
    bool m_end = false;
};

// The URL is parsed before any handle is opened. timeout is passed on only with the send; body is
// empty for GET.
AutoPtr<HttpInputStream> makeHttpRequest(const String& url, const String& method, const String& body, int64_t timeout) {
    const Expected<ParsedUrl, String> parsed = parseUrl(url);
    if (!parsed)
        throw Exception(String(u"URL malformed: ") + url);

    auto* impl = new HttpInputStreamImpl(url);
    // Takes ownership before the first handle is opened, so each throw below also closes whatever
    // was opened until then.
    AutoPtr<HttpInputStream> result(impl);

    impl->m_internet = Host::internetOpen("OstrelRenderer");
    if (impl->m_internet == nullptr)
        throw Exception(String(u"Failed to initialize Internet interface.\nError: ") + WinApi::getLastErrorMessage());

    impl->m_connection = Host::internetConnect(impl->m_internet, bytesOf(parsed->host), parsed->port);
    if (impl->m_connection == nullptr)
        throw Exception(String(u"Failed to connect to server '") + parsed->host + u"' on port " +
                        toString(parsed->port) + u"\nError: " + WinApi::getLastErrorMessage());

    // A plain comparison is enough because parseUrl lower-cases the protocol.
    const bool secure = parsed->protocol == String(u"https");
    String objectName;
    if (!parsed->path.isEmpty()) {
        // Pieces are encoded one at a time because percentEncoded would turn the separating "/"
        // into "%2f". KEEP_EMPTY preserves a trailing slash: "a b/c/" splits into "a b", "c" and
        // "", and is joined again as "a%20b/c/".
        const Stack<String> pieces = parsed->path.explode(String(u"/"), String::KEEP_EMPTY);
        for (int64_t i = 0; i < pieces.size; ++i) {
            if (i > 0)
                objectName += String(u"/");
            objectName += percentEncoded(pieces[i]);
        }
    }

    const String sendFailure = String(u"Failed to send ") + method + u" request to " + url + u"\nError: ";
    impl->m_request = Host::httpOpenRequest(impl->m_connection, bytesOf(method), bytesOf(objectName), secure);
    if (impl->m_request == nullptr)
        throw Exception(sendFailure + WinApi::getLastErrorMessage());

    // formEncoded emits ASCII only, so the '_' replacement never alters a body built by
    // makeHttpRequestPOST.
    const String::CharBuffer<char> ascii = body.toAscii('_');
    if (!Host::httpSendRequest(impl->m_request, bytesOf(requestHeaders()),
                               std::string(ascii.get(), size_t(ascii.getLength())), timeout))
        throw Exception(sendFailure + WinApi::getLastErrorMessage());
    return result;
}

} // namespace

HttpInputStream::~HttpInputStream() = default;

Expected<ParsedUrl, String> parseUrl(const String& url) {
    static const RegExp pattern(String(u"([a-zA-Z0-9\\.\\-]+)://([a-zA-Z0-9\\.\\-]+)(:[0-9]+)?((?:/[^/?#]+)+/?)?"));
    const RegExpMatch match = pattern.match(url);
    if (!match)
        return Unexpected(String(u"Malformed URL"));
    ParsedUrl parsed;
    parsed.protocol = match[1].string();
    parsed.protocol.toLowerCase();
    parsed.host = match[2].string();
    parsed.host.toLowerCase();

    bool havePort = false;
    if (match.size() > 3 && !match[3].isEmpty()) {
        uint16_t port = 0;
        // The substring from 1 drops the colon. If the digits do not convert, havePort stays false
        // and the protocol's default is used.
        if (fromString(match[3].string().getSubstr(1, String::nPos), port)) {
            parsed.port = port;
            havePort = true;
        }
    }
    if (!havePort) {
        if (parsed.protocol == String(u"ftp"))
            parsed.port = 21;
        else if (parsed.protocol == String(u"http"))
            parsed.port = 80;
        else if (parsed.protocol == String(u"https"))
            parsed.port = 443;
        else
            return Unexpected(String(u"Cannot determine port number for protocol '") + parsed.protocol + u"'");
    }
    if (match.size() > 4 && !match[4].isEmpty())
        parsed.path = match[4].string().getSubstr(1, String::nPos);
    return parsed;
}

AutoPtr<HttpInputStream> makeHttpRequestGET(const String& url, int64_t timeout) {
    return makeHttpRequest(url, String(u"GET"), String(), timeout);
}

// Fields are sent in the order given, and repeated names are all kept.
Expected<String, String> makeHttpRequestPOST(const String& url, ArrayView<const std::pair<String, String>> fields,
                                             int64_t timeout) {
    String body;
    for (const auto& [name, value] : fields)
        body << formEncoded(name) << u"=" << formEncoded(value) << u"&";
    // The loop ends each field with "&", so "a=1&b=x+y&" loses its last character here. Without
    // fields the body is empty and there is nothing to erase.
    if (!fields.isEmpty())
        body.erase(body.getLength() - 1, 1);
    try {
        AutoPtr<HttpInputStream> response = makeHttpRequest(url, String(u"POST"), body, timeout);
        // release passes the response to the text stream, which then keeps the request open while
        // reading. readAll stays inside the try because a body cut short throws from there, not
        // from makeHttpRequest.
        Io::TextInputStream text(AutoPtr<Io::BinaryInputStream>(response.release()), Io::UTF8,
                                 Io::TextInputStream::LINE_ENDS_AS_LF);
        return text.readAll();
    } catch (const Exception& error) {
        return Unexpected(String::fromUtf8(error.what()));
    }
}

} // namespace Ostrel
