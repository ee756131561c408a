// Stands for WinINet's HTTP client with libcurl: one easy handle on a multi handle of its own per
// request, driven from the calling thread, so that a read takes the body piece by piece and a
// transfer nobody reads is paused instead of held in memory.

#include "ostrellib/platform/host/internet.h"

#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/winerror.h"

#include <curl/curl.h>
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace Ostrel::Host {

namespace {

using Clock = std::chrono::steady_clock;

// WinINet's codes for what can go wrong here.
enum InternetError : unsigned long {
    INTERNET_TIMEOUT = 12002,
    INTERNET_INTERNAL_ERROR = 12004,
    INTERNET_INVALID_URL = 12005,
    INTERNET_NAME_NOT_RESOLVED = 12007,
    INTERNET_INCORRECT_HANDLE_TYPE = 12018,
    INTERNET_CANNOT_CONNECT = 12029,
    INTERNET_CONNECTION_ABORTED = 12030,
    INTERNET_CONNECTION_RESET = 12031,
    INTERNET_SEC_CERT_DATE_INVALID = 12037,
    INTERNET_SEC_CERT_CN_INVALID = 12038,
    INTERNET_INVALID_CA = 12045,
    HTTP_HEADER_NOT_FOUND = 12150,
    HTTP_INVALID_SERVER_RESPONSE = 12152,
    HTTP_REDIRECT_NEEDS_CONFIRMATION = 12156,
    HTTP_REDIRECT_FAILED = 12160,
    INTERNET_SECURITY_CHANNEL_ERROR = 12175,
};

constexpr const char* kDebianBundle = "/etc/ssl/certs/ca-certificates.crt";
// Body bytes that may wait for a reader before the transfer is paused.
constexpr size_t kMaxBuffered = size_t(1) << 20;
// The eleventh redirect ends the transfer with CURLE_TOO_MANY_REDIRECTS, which errorCode() reports
// as HTTP_REDIRECT_FAILED.
constexpr long kMaxRedirects = 10;

// OpenSSL's verification results that name a certificate out of its dates or a wrong host.
constexpr long kX509NotYetValid = 9;
constexpr long kX509Expired = 10;
constexpr long kX509HostnameMismatch = 62;

// libcurl's global set-up has to come before the first easy handle, and call_once keeps two
// threads from running it together. Calling it from internetOpen is enough, as a request needs a
// connection and a connection needs a session.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // Only ASCII letters are folded, whatever the locale: 'L' (76) becomes 'l' (108), and bytes
    // above 127 stay as they are.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Line ends are stripped only at the back, so the "\r\n" that closes a header block trims to
    // nothing, which is how onHeader recognises it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Debian's roots followed by the PEM files of the machine's root store; empty when the store holds
// none (the bundle alone is libcurl's default).
std::string trustedRoots() {
    const std::string folder = prefixRoot() + "/certificates";
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // The length test leaves out a file called just ".pem" or ".crt". The endings are
            // matched with regard to case.
            if (name.size() > 4 && (name.ends_with(".pem") || name.ends_with(".crt")))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    // An empty result makes httpSendRequest leave libcurl's own default roots in place.
    if (names.empty())
        return {};
    // readdir gives names in no fixed order; sorting makes the joined text the same from run to
    // run.
    std::sort(names.begin(), names.end());
    std::string roots;
    // The list built here replaces libcurl's default instead of adding to it, so the system's
    // bundle has to be part of it. The result is not checked: if the bundle cannot be read, the
    // store's own files still count.
    Linux::readFile(kDebianBundle, roots);
    for (const std::string& name : names) {
        std::string pem;
        if (Linux::readFile((folder + "/" + name).c_str(), pem))
            roots += "\n" + pem + "\n";
    }
    return roots;
}

} // namespace

// What an HINTERNET points to. kind is fixed at construction and is what handleOf checks before it
// casts down; the virtual destructor lets internetCloseHandle delete each kind through this base.
struct InternetHandle {
    enum Kind { SESSION, CONNECTION, REQUEST };
    explicit InternetHandle(Kind k) : kind(k) {}
    virtual ~InternetHandle() = default;
    const Kind kind;
};

namespace {

struct Session : InternetHandle {
    explicit Session(std::string agent) : InternetHandle(SESSION), userAgent(std::move(agent)) {}
    std::string userAgent;
};

// Copies what it needs from the session and keeps no pointer to it, so the session may be closed
// first. Request does the same with its connection.
struct Connection : InternetHandle {
    Connection(const Session& s, std::string h, uint16_t p)
        : InternetHandle(CONNECTION), userAgent(s.userAgent), host(std::move(h)), port(p) {}
    std::string userAgent;
    std::string host;
    uint16_t port;
};

// One request, sent at most once. httpSendRequest drives it to its final headers and
// internetReadFile drives it on from there. libcurl holds the address of this object and of
// errorText, so a request must not move once it is sent.
struct Request : InternetHandle {
    Request(const Connection& c, std::string m, std::string object, bool s)
        : InternetHandle(REQUEST), userAgent(c.userAgent), method(std::move(m)), secure(s) {
        // IPv6 literals do not pass the URL parser above, so the host needs no brackets
        url = std::string(secure ? "https" : "http") + "://" + c.host + ":" + std::to_string(c.port) + "/" + object;
    }
    // The easy handle leaves the multi handle before either is cleaned up, the order libcurl asks
    // for. The header list goes last, because libcurl uses it without copying it. Each handle is
    // tested, since a request that was never sent has none.
    ~Request() override {
        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle(multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
        curl_slist_free_all(headerList);
    }

    size_t buffered() const { return body.size() - taken; }

    // The response under way ends its headers: it is the final one unless it is informational or a
    // redirect, which libcurl follows (or refuses, failing the transfer).
    void headersEnded() {
        // A 100 or a 302 with a Location leaves headersFinal false, and the wait goes on to the
        // next response. A 200, a 404, or a 302 without a Location is final.
        const bool informational = status >= 100 && status < 200;
        const bool redirect =
            (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && hasLocation;
        if (!informational && !redirect)
            headersFinal = true;
    }

    // Runs the transfer until ready() holds or it ends. A wait without any data that outlasts the
    // time-out ends it as timed out.
    void drive(bool (*ready)(const Request&)) {
        // The idle clock starts afresh at each call, so the time a caller spends between two reads
        // does not count against the time-out.
        Clock::time_point idleSince = Clock::now();
        lastData = idleSince;
        while (!done && !ready(*this)) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            // The end of a transfer is reported only through this message queue. The easy handle
            // is the only one on this multi handle, so a DONE message is about this request.
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE) {
                    done = true;
                    result = message->data.result;
                }
            }
            if (done || ready(*this))
                break;
            // onHeader and onBody move lastData forward, so the time-out limits the silence
            // between pieces of data and not the length of the whole transfer.
            idleSince = std::max(idleSince, lastData);
            int waitMs = 100;
            if (timeoutMs > 0) {
                const int64_t idle =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - idleSince).count();
                if (idle >= timeoutMs) {
                    done = true;
                    result = CURLE_OPERATION_TIMEDOUT;
                    break;
                }
                // The wait is cut to what is left of the time-out. With timeoutMs 250 and no data,
                // the waits are about 100, 100 and 50 ms, and then the transfer ends as timed out.
                // With timeoutMs 0 or less, only libcurl can end it.
                waitMs = int(std::min<int64_t>(waitMs, timeoutMs - idle));
            }
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
    }

    // Meaningful only once done is set with a result other than CURLE_OK. Results without a case
    // of their own become INTERNET_INTERNAL_ERROR.
    unsigned long errorCode() const {
        switch (result) {
        case CURLE_COULDNT_CONNECT: return INTERNET_CANNOT_CONNECT;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return INTERNET_NAME_NOT_RESOLVED;
        case CURLE_OPERATION_TIMEDOUT: return INTERNET_TIMEOUT;
        case CURLE_PEER_FAILED_VERIFICATION: {
            long verify = 0;
            curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
            // libcurl checks the host name itself and records no verification result of its own for
            // it, only its message
            if (verify == kX509HostnameMismatch || std::strstr(errorText, "target host name") != nullptr)
                return INTERNET_SEC_CERT_CN_INVALID;
            if (verify == kX509NotYetValid || verify == kX509Expired)
                return INTERNET_SEC_CERT_DATE_INVALID;
            // Every other failed check of the peer, such as an unknown issuer, is reported as an
            // invalid authority.
            return INTERNET_INVALID_CA;
        }
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED: return INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_TOO_MANY_REDIRECTS: return HTTP_REDIRECT_FAILED;
        // only a redirect can lead to a scheme we did not allow (https to http)
        case CURLE_UNSUPPORTED_PROTOCOL: return HTTP_REDIRECT_NEEDS_CONFIRMATION;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR: return INTERNET_CONNECTION_ABORTED;
        case CURLE_RECV_ERROR: return INTERNET_CONNECTION_RESET;
        case CURLE_WEIRD_SERVER_REPLY: return HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_URL_MALFORMAT: return INTERNET_INVALID_URL;
        case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY_CODE;
        default: return INTERNET_INTERNAL_ERROR;
        }
    }

    std::string userAgent;
    std::string method;
    bool secure;
    std::string url;

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    int64_t timeoutMs = 0;
    Clock::time_point lastData = Clock::now();

    // the headers of the response under way (the final one once headersFinal)
    long status = 0;
    bool hasLocation = false;
    // Cleared by each new status line and set by headersEnded() or by the first body bytes. While
    // it is false, status and headers may belong to a redirect that is still being followed.
    bool headersFinal = false;
    std::vector<std::pair<std::string, std::string>> headers;

    std::string body;
    // Bytes at the front of body that have already been handed to the reader; never more than
    // body.size(). Moving this mark spares an erase at each read.
    size_t taken = 0;
    bool bodyStarted = false;
    // Set when onBody refuses data. libcurl then delivers nothing more until internetReadFile
    // resumes the transfer.
    bool paused = false;
    bool sent = false;
    bool done = false;
    // Tells how the transfer ended, so CURLE_OK means success only once done is set.
    CURLcode result = CURLE_OK;
};

// libcurl calls this once for each complete header line, line end included and without a
// terminating zero. The return value has to equal the bytes offered, or libcurl fails the
// transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    const size_t total = size * count;
    request->lastData = Clock::now();
    const std::string_view line(data, total);
    if (line.starts_with("HTTP/")) {
        // a new response begins (after a redirect or an informational one): its headers only
        request->headers.clear();
        request->hasLocation = false;
        request->headersFinal = false;
        const size_t blank = line.find(' ');
        // The three characters after the first blank are the code: "HTTP/1.1 404 Not Found" has
        // its blank at 8 and gives 404, "HTTP/2 200" has it at 6 and gives 200. A line without a
        // blank gives 0, which httpQueryStatusCode treats as no status.
        request->status = blank == std::string_view::npos ? 0 : std::atol(std::string(line.substr(blank + 1, 3)).c_str());
    } else if (trimmed(line).empty()) {
        request->headersEnded();
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        const std::string_view name = trimmed(line.substr(0, colon));
        if (equalsIgnoringCase(name, "Location"))
            request->hasLocation = true;
        // Repeated headers are kept as separate entries in the order they came.
        request->headers.emplace_back(std::string(name), std::string(trimmed(line.substr(colon + 1))));
    }
    return total;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    const size_t total = size * count;
    // The limit is tested before the piece is added, so the buffer can pass 1 MiB by up to one
    // piece. A refused piece is not lost, as libcurl keeps it.
    if (request->buffered() >= kMaxBuffered) {
        request->paused = true;
        return CURL_WRITEFUNC_PAUSE; // offered again once the transfer goes on
    }
    // Memory already read is given up in two ways: at no cost when the reader has taken
    // everything, otherwise by an erase once more than 1 MiB has been taken. Erasing at each call
    // would move the unread bytes every time.
    if (request->taken == request->body.size()) {
        request->body.clear();
        request->taken = 0;
    } else if (request->taken > kMaxBuffered) {
        request->body.erase(0, request->taken);
        request->taken = 0;
    }
    request->body.append(data, total);
    request->bodyStarted = true;
    request->headersFinal = true; // body bytes belong to the response that is delivered
    request->lastData = Clock::now();
    return total;
}

template <typename T>
T* handleOf(HINTERNET handle, InternetHandle::Kind kind) {
    // The kind is checked before the cast, because a static_cast to the wrong type would go
    // unnoticed.
    if (handle == nullptr || handle->kind != kind) {
        setLastError(handle == nullptr ? (unsigned long)ERROR_INVALID_HANDLE_CODE : (unsigned long)INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return static_cast<T*>(handle);
}

bool fail(unsigned long code) {
    setLastError(code);
    return false;
}

} // namespace

HINTERNET internetOpen(const std::string& userAgent) {
    initialiseCurlOnce();
    return new Session(userAgent);
}

HINTERNET internetConnect(HINTERNET internet, const std::string& host, uint16_t port) {
    const Session* session = handleOf<Session>(internet, InternetHandle::SESSION);
    if (session == nullptr)
        return nullptr;
    return new Connection(*session, host, port);
}

HINTERNET httpOpenRequest(HINTERNET connection, const std::string& method, const std::string& objectName,
                          bool secure) {
    const Connection* to = handleOf<Connection>(connection, InternetHandle::CONNECTION);
    if (to == nullptr)
        return nullptr;
    return new Request(*to, method, objectName, secure);
}

// Returns once the final headers are in, with the body still to come. True means that a response
// arrived, whatever its status: a 404 counts as success here.
bool httpSendRequest(HINTERNET handle, const std::string& headers, const std::string& body, int64_t timeoutMs) {
    Request* request = handleOf<Request>(handle, InternetHandle::REQUEST);
    if (request == nullptr)
        return false;
    // The handles and the header list are made once for each request, so a second send is refused,
    // even after a first one that failed.
    if (request->sent)
        return fail(INTERNET_INTERNAL_ERROR);
    request->sent = true;
    request->easy = curl_easy_init();
    request->multi = curl_multi_init();
    if (request->easy == nullptr || request->multi == nullptr)
        return fail(ERROR_NOT_ENOUGH_MEMORY_CODE);
    CURL* easy = request->easy;
    request->timeoutMs = timeoutMs;

    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find("\r\n", start);
        if (end == std::string::npos)
            end = headers.size();
        // Empty lines are skipped. "A: 1\r\n\r\nB: 2" gives "A: 1" from 0 to 4, nothing at 6, and
        // "B: 2" from 8. The last line needs no "\r\n".
        if (end > start)
            request->headerList = curl_slist_append(request->headerList, headers.substr(start, end - start).c_str());
        start = end + 2;
    }
    // WinINet sends a body at once, without waiting for "100 Continue"
    request->headerList = curl_slist_append(request->headerList, "Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request->userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headerList);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorText);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A request that began with https may not be led to http; errorCode() reports such a redirect
    // as HTTP_REDIRECT_NEEDS_CONFIRMATION.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request->secure ? "https" : "http,https");
    // Without this, libcurl's own connect limit of 300 seconds would cut a longer time-out short.
    // The value is capped at 2147483647 ms.
    if (timeoutMs > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::min<int64_t>(timeoutMs, 0x7fffffff)));
    // A GET that carries a body takes the other branch, where the method is set by name and the
    // body is sent with it.
    if (request->method == "GET" && body.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (request->method == "POST")
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request->method.c_str());
        // The size has to be set before COPYPOSTFIELDS, which copies that many bytes. The other
        // way round, libcurl would measure the body with strlen and stop at its first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    const std::string roots = trustedRoots();
    if (!roots.empty()) {
        // CURL_BLOB_COPY makes libcurl take its own copy, as roots ends with this function.
        curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    if (curl_multi_add_handle(request->multi, easy) != CURLM_OK)
        return fail(INTERNET_INTERNAL_ERROR);

    request->drive([](const Request& r) { return r.headersFinal || r.bodyStarted; });
    // once the final headers are in, a failure belongs to the body and shows when it is read
    if (request->done && request->result != CURLE_OK && !request->headersFinal && !request->bodyStarted)
        return fail(request->errorCode());
    return true;
}

bool internetReadFile(HINTERNET handle, void* buffer, uint32_t size, uint32_t& read) {
    read = 0;
    Request* request = handleOf<Request>(handle, InternetHandle::REQUEST);
    if (request == nullptr)
        return false;
    if (!request->sent || request->easy == nullptr)
        return fail(INTERNET_INTERNAL_ERROR);
    // The network is touched only when nothing is buffered, so a read may return fewer bytes than
    // asked for. With 300 bytes waiting and a size of 200, the reads give 200, then 100, and the
    // next one waits.
    if (request->buffered() == 0 && !request->done) {
        if (request->paused) {
            // Cleared before resuming, because curl_easy_pause may call onBody at once with the
            // piece it kept, and onBody may set the flag again.
            request->paused = false;
            curl_easy_pause(request->easy, CURLPAUSE_CONT);
        }
        request->drive([](const Request& r) { return r.buffered() > 0; });
    }
    if (request->buffered() > 0) {
        const size_t n = std::min<size_t>(size, request->buffered());
        std::memcpy(buffer, request->body.data() + request->taken, n);
        request->taken += n;
        read = uint32_t(n);
        return true;
    }
    // Reached only with an empty buffer, so bytes that arrived before a failure are delivered
    // first. True with read at 0 marks the end of the body.
    if (request->result != CURLE_OK)
        return fail(request->errorCode());
    return true;
}

bool httpQueryHeader(HINTERNET handle, const std::string& name, std::string& value) {
    const Request* request = handleOf<Request>(handle, InternetHandle::REQUEST);
    if (request == nullptr)
        return false;
    // The first entry of that name wins, so of several Set-Cookie headers only the first can be
    // had. value is left alone when there is none.
    for (const auto& [header, text] : request->headers) {
        if (equalsIgnoringCase(header, name)) {
            value = text;
            return true;
        }
    }
    return fail(HTTP_HEADER_NOT_FOUND);
}

bool httpQueryStatusCode(HINTERNET handle, uint32_t& status) {
    const Request* request = handleOf<Request>(handle, InternetHandle::REQUEST);
    if (request == nullptr)
        return false;
    // Without this test, a transfer that failed halfway through its redirects would report the 302
    // as its status.
    if (!request->headersFinal || request->status <= 0)
        return fail(HTTP_HEADER_NOT_FOUND);
    status = uint32_t(request->status);
    return true;
}

void internetCloseHandle(HINTERNET handle) { delete handle; }

} // namespace Ostrel::Host
