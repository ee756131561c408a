// The HTTP client against Python's http.server on 127.0.0.1 (httpserver.py), plain and with TLS
// certificates made by openssl in the test's folder; the server reports what it was sent.

#include "ostrellib/io/filestream.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/net/http.h"
#include "ostrellib/platform/winapi.h"
#include "ostrellib/utility/timer.h"
#include "tests/ostrellib/net/netpeers.h"
#include "tests/support/portpeer.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Ostrel;
namespace T = Ostrel::Test;

namespace {

// The server runs until its standard input closes.
class HttpServer {
public:
    // Members are initialised in the order they are declared, so the port file's name exists
    // before the peer is started with it, and the port is read from the peer last. Without a
    // certificate the command ends after the port file; with one, the certificate and key paths
    // follow it.
    explicit HttpServer(const std::string& folder, const std::string& cert = {}, const std::string& key = {})
        : m_portFile(folder + "/port-" + std::to_string(++s_count)),
          m_peer(T::kPython + " " + T::kNetTestDir + "/httpserver.py " + m_portFile + (cert.empty() ? "" : " " + cert + " " + key),
                 m_portFile),
          port(m_peer.port()) {}

    String url(const std::string& path, const char* host = "127.0.0.1", const char* scheme = "http") const {
        return String::fromUtf8((std::string(scheme) + "://" + host + ":" + std::to_string(port) + path).c_str());
    }

private:
    // Counted up before use, so the first server writes port-1 and the next port-2; two servers in
    // one folder need different port files.
    static inline int s_count = 0;
    std::string m_portFile;
    T::PortPeer m_peer;

public:
    // Declared below m_peer because it is initialised from it; moved above, it would read a peer
    // that is not yet constructed.
    const uint16_t port;
};

// Reads until a read gives 0. A failing read throws out of here and the part read so far is lost,
// which the tests of broken bodies rely on.
std::string readAll(HttpInputStream& stream) {
    std::string out;
    char buffer[65536];
    for (;;) {
        const int64_t got = stream.read(buffer, sizeof buffer);
        if (got == 0)
            break;
        out.append(buffer, size_t(got));
    }
    return out;
}

// The time-out is in milliseconds. A request that fails throws from makeHttpRequestGET, before
// there is a stream to read.
std::string get(const String& url, int64_t timeout = 10000) {
    AutoPtr<HttpInputStream> stream = makeHttpRequestGET(url, timeout);
    return readAll(*stream);
}

// The pattern must be the one the server sends for /big. It repeats after 251 bytes, a prime, so a
// block of 4096 or 65536 bytes that is lost, doubled or swapped does not line up with it again.
// Index 36, for example, holds 252 % 251 = 1.
std::string bigBody() {
    std::string body(1 << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char((i * 7) % 251);
    return body;
}

// The expected messages take their wording from the same function as the platform layer, so the
// tests fix the error code and not the text.
std::string errorText(unsigned long code) { return T::utf8(WinApi::getErrorMessage(code)); }

// The message of the Exception the call throws; empty when it throws none.
template <typename Call>
std::string thrown(Call call) {
    try {
        call();
    } catch (const Exception& error) {
        return error.what();
    }
    return {};
}

// The count includes ".", ".." and the descriptor opendir itself holds. That surplus is the same
// on each call, so only the difference between two counts means anything.
int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

class Http : public testing::Test {
protected:
    Http() {
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            m_noProxy.emplace_back(name, nullptr);
    }

    // A test CA and server certificates for 127.0.0.1 and for another name, in the test's folder.
    void makeCertificates() {
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails at its
        // first use of the certificates.
        const T::CommandResult made = T::makeTestCertificates(m_folder.path());
        ASSERT_EQ(made.status, 0) << made.output;
    }
    // Needs makeCertificates first, since ca.pem must exist. It can run once in a test: copy_file
    // throws when the target is already there.
    void trustTestCa() {
        std::filesystem::create_directories(m_prefix.path() + "/certificates");
        std::filesystem::copy_file(m_folder / "ca.pem", m_prefix.path() + "/certificates/ostrel-test-ca.pem");
    }

    // A list constructs its elements in place and does not move them when it grows, so ScopedEnv
    // need not be movable.
    std::list<T::ScopedEnv> m_noProxy;
    T::ScopedPrefix m_prefix;
    T::TempFolder m_folder;
};

} // namespace

TEST(ParseUrl, SplitsAsThePatternSays) {
    struct Case {
        const char16_t* url;
        const char16_t* protocol;
        const char16_t* host;
        uint16_t port;
        const char16_t* path;
    };
    // Protocol and host come out in lower case and the path loses its leading slash but keeps its
    // case. A port of 70000 does not fit 16 bits and gives way to the protocol's default, here 80.
    // gopher has no default, so it needs the port spelled out.
    const Case cases[] = {
        {u"HtTpS://WWW.Example.COM/a b/c", u"https", u"www.example.com", 443, u"a b/c"},
        {u"HTTP://host", u"http", u"host", 80, u""},
        {u"http://host:8080/x/", u"http", u"host", 8080, u"x/"},
        {u"http://host:70000/x", u"http", u"host", 80, u"x"},
        {u"ftp://files.example.org/pub", u"ftp", u"files.example.org", 21, u"pub"},
        {u"gopher://host:70/menu", u"gopher", u"host", 70, u"menu"},
    };
    for (const Case& c : cases) {
        const Expected<ParsedUrl, String> parsed = parseUrl(String(c.url));
        ASSERT_TRUE(parsed.hasValue()) << T::utf8(String(c.url));
        EXPECT_EQ(parsed->protocol, String(c.protocol));
        EXPECT_EQ(parsed->host, String(c.host));
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->path, String(c.path));
    }
    for (const char16_t* bad : {u"http://host/", u"http://host/a?b=c", u"http://host/a#top", u"http://host//a",
                                u"http://user@host/a", u"http://[::1]/a", u"http://under_score/a", u"host/a"}) {
        const Expected<ParsedUrl, String> parsed = parseUrl(String(bad));
        ASSERT_FALSE(parsed.hasValue()) << T::utf8(String(bad));
        EXPECT_EQ(parsed.error(), String(u"Malformed URL"));
    }
    // The URL is well formed here, so the error is about the port and differs from the one above.
    EXPECT_EQ(parseUrl(String(u"gopher://host/menu")).error(), String(u"Cannot determine port number for protocol 'gopher'"));
    EXPECT_EQ(thrown([] { (void)makeHttpRequestGET(String(u"http://host/a?b"), 1000); }), "URL malformed: http://host/a?b");
}

TEST_F(Http, TheServerSeesTheTargetAgentContentTypeAndFormBody) {
    HttpServer server(m_folder.path());
    // A space becomes %20, and a percent sign is escaped even where it already begins an escape:
    // %25 goes out as %2525. Callers must therefore pass paths unescaped.
    const std::string echo = get(server.url("/a b/c~d.e_f-%25"));
    EXPECT_NE(echo.find(R"("target": "/a%20b/c~d.e_f-%2525")"), std::string::npos) << echo;
    EXPECT_NE(echo.find(R"("User-Agent": "OstrelRenderer")"), std::string::npos) << echo;
    EXPECT_NE(echo.find(R"("Content-Type": "application/x-www-form-urlencoded")"), std::string::npos) << echo;
    EXPECT_NE(echo.find(R"("method": "GET")"), std::string::npos) << echo;
    // No compression is asked for, which fits the client handing a body on as it was sent.
    EXPECT_EQ(echo.find("Accept-Encoding"), std::string::npos) << echo;

    // Form fields are escaped differently from paths: a space becomes "+", and é becomes its two
    // UTF-8 bytes in lower-case hex, %c3%a9.
    const std::pair<String, String> fields[] = {{String(u"a b"), String(u"c&d")}, {String(u"x"), String(u"é")}};
    const Expected<String, String> posted = makeHttpRequestPOST(server.url("/form"), ArrayView<const std::pair<String, String>>(fields), 10000);
    ASSERT_TRUE(posted.hasValue()) << posted.error();
    const std::string text = T::utf8(*posted);
    EXPECT_NE(text.find(R"("body": "a+b=c%26d&x=%c3%a9")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("method": "POST")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("Content-Type": "application/x-www-form-urlencoded")"), std::string::npos) << text;
    EXPECT_EQ(text.find("Expect"), std::string::npos) << text;

    // A POST without fields is still sent, with an empty body, and succeeds.
    const Expected<String, String> none = makeHttpRequestPOST(server.url("/form"), {}, 10000);
    ASSERT_TRUE(none.hasValue());
    EXPECT_NE(T::utf8(*none).find(R"("body": "")"), std::string::npos);
}

TEST_F(Http, BodiesArriveAsSentWithTheirLengthAndEntityTag) {
    HttpServer server(m_folder.path());
    AutoPtr<HttpInputStream> big = makeHttpRequestGET(server.url("/big"), 10000);
    EXPECT_EQ(big->getContentLength().valueOr(-1), 1 << 20);
    EXPECT_EQ(big->getEntityTag().valueOr(String()), String(u"\"v1\""));
    std::string body;
    char buffer[4096];
    // Stops at exactly 1 MiB, so no read has come back empty yet and eof() can be checked before
    // and after the one that does.
    while (body.size() < (1u << 20)) {
        const int64_t got = big->read(buffer, sizeof buffer);
        // Without this stop, a stream that ended early would keep giving 0 and the loop would
        // never finish.
        ASSERT_GT(got, 0);
        body.append(buffer, size_t(got));
    }
    EXPECT_FALSE(big->eof()); // the end shows only after a read that gives nothing
    EXPECT_EQ(big->read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(big->eof());
    EXPECT_EQ(body, bigBody());

    // a read of 4 GiB or more asks for as much as the platform takes, not for the size cut to 32 bits
    AutoPtr<HttpInputStream> again = makeHttpRequestGET(server.url("/big"), 10000);
    // The low 32 bits of 1 << 32 are all 0, so a size cut to 32 bits would ask for nothing and the
    // read would look like the end of the body.
    const int64_t huge = int64_t(1) << 32;
    std::unique_ptr<char[]> room(new char[size_t(huge)]); // untouched but for what the read fills
    EXPECT_GT(again->read(room.get(), huge), 0);
    EXPECT_FALSE(again->eof());

    AutoPtr<HttpInputStream> chunked = makeHttpRequestGET(server.url("/chunked"), 10000);
    // A chunked response states no length up front, so the caller gets an empty Optional and has
    // to read to the end.
    EXPECT_FALSE(chunked->getContentLength().hasValue());
    EXPECT_FALSE(chunked->getEntityTag().hasValue());
    EXPECT_EQ(readAll(*chunked), bigBody().substr(0, 300000));

    // a compressed body is handed on as sent
    const std::string gzipped = get(server.url("/gzip"));
    ASSERT_GE(gzipped.size(), 2u);
    EXPECT_EQ(gzipped.substr(0, 2), "\x1f\x8b");

    // any status returns its body
    EXPECT_EQ(get(server.url("/missing")), "no such page");
    // The text is taken from whichever side of the Expected holds it; this check fixes the body
    // and leaves open whether a 404 counts as success.
    const Expected<String, String> missing = makeHttpRequestPOST(server.url("/missing"), {}, 10000);
    EXPECT_EQ(missing.hasValue() ? *missing : missing.error(), String(u"no such page"));
    // POST reads CR LF and a lone CR as LF
    EXPECT_EQ(makeHttpRequestPOST(server.url("/crlf"), {}, 10000).valueOr(String()), String(u"a\nb\nc\n"));
}

TEST_F(Http, TheStatusIsThatOfTheFinalResponse) {
    HttpServer server(m_folder.path());
    struct Case {
        const char* path;
        int32_t status;
        const char* body;
    };
    // A null body means that only the status is compared. The /hop and /via paths redirect, so
    // their 200 belongs to the last response and not to the redirect.
    const Case cases[] = {
        {"/big", 200, nullptr},        {"/missing", 404, "no such page"}, {"/status/500", 500, "status 500"},
        {"/status/204", 204, ""},      {"/status/418", 418, "status 418"}, {"/hop/3", 200, "final"},
        {"/via/301", 200, "final"},    {"/via/307", 200, "final"},         {"/via/308", 200, "final"},
        {"/chunked", 200, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AutoPtr<HttpInputStream> stream = makeHttpRequestGET(server.url(c.path), 10000);
        // The status is there before the body is read, so a caller can decide on it first.
        EXPECT_EQ(stream->getStatusCode(), c.status);
        if (c.body) {
            EXPECT_EQ(readAll(*stream), c.body);
        }
        EXPECT_EQ(stream->getStatusCode(), c.status); // reading the body changes nothing
    }
}

// The resident set's peak in KiB since the last reset.
long peakResidentKiB() {
    // The six characters of "VmHWM:" are skipped; atol then passes over the blanks and stops at
    // the unit behind the number.
    const std::string status = T::readText("/proc/self/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

TEST_F(Http, TheBodyStreamsWithoutBeingHeldWhole) {
    // The payload is four times the growth allowed below, 128 MiB against 32 MiB, so a client that
    // held the body whole could not pass.
    constexpr size_t kSize = size_t(128) << 20;
    {
        // The inner scope frees the payload before the peak is reset. Were it still resident, it
        // would raise the starting value and hide a client that buffers.
        std::string payload(kSize, '\0');
        for (size_t i = 0; i < kSize; i += 4096)
            payload[i] = char(i >> 12);
        T::writeText(m_folder / "payload.bin", payload);
    }
    HttpServer server(m_folder.path());
    T::writeText("/proc/self/clear_refs", "5"); // the peak starts again from what is resident now
    const long before = peakResidentKiB();
    if (before < 0)
        GTEST_SKIP() << "no VmHWM";
    AutoPtr<HttpInputStream> body = makeHttpRequestGET(server.url("/file" + m_folder.path() + "/payload.bin"), 10000);
    const Io::Path target(String::fromUtf8((m_folder / "download.bin").c_str()));
    EXPECT_EQ(Io::forwardStreamToFile(*body, target), int64_t(kSize));
    EXPECT_LT(peakResidentKiB() - before, 32 * 1024);
    EXPECT_EQ(Io::fileSize(target), int64_t(kSize));
}

TEST_F(Http, RedirectsAreFollowedUpToTenAndNeverFromHttpsToHttp) {
    HttpServer server(m_folder.path());
    AutoPtr<HttpInputStream> ten = makeHttpRequestGET(server.url("/hop/10"), 10000);
    // Length and entity tag are those of the last response: "final" has 5 bytes.
    EXPECT_EQ(ten->getContentLength().valueOr(-1), 5);
    EXPECT_EQ(ten->getEntityTag().valueOr(String()), String(u"\"end\""));
    EXPECT_EQ(readAll(*ten), "final");

    // One redirect more than the limit fails, and the message names the URL first asked for, not
    // the hop where it stopped.
    const String eleven = server.url("/hop/11");
    EXPECT_EQ(thrown([&] { (void)makeHttpRequestGET(eleven, 10000); }),
              "Failed to send GET request to " + T::utf8(eleven) + "\nError: " + errorText(12160));

    makeCertificates();
    trustTestCa();
    HttpServer secure(m_folder.path(), m_folder / "good.pem", m_folder / "good.key");
    EXPECT_EQ(get(secure.url("/hop/2", "127.0.0.1", "https")), "final");
    // The address of the plain server travels inside the path, so its colon and slashes are
    // percent-encoded to keep it a single segment.
    const String down = secure.url("/to/http%3A%2F%2F127.0.0.1%3A" + std::to_string(server.port) + "%2Fbig", "127.0.0.1", "https");
    EXPECT_EQ(thrown([&] { (void)makeHttpRequestGET(down, 10000); }),
              "Failed to send GET request to " + T::utf8(down) + "\nError: " + errorText(12156));
    // http to https is followed
    const String up = server.url("/to/https%3A%2F%2F127.0.0.1%3A" + std::to_string(secure.port) + "%2Fhop%2F0");
    EXPECT_EQ(get(up), "final");
}

TEST_F(Http, CertificatesAreAlwaysChecked) {
    makeCertificates();
    HttpServer good(m_folder.path(), m_folder / "good.pem", m_folder / "good.key");
    HttpServer other(m_folder.path(), m_folder / "other.pem", m_folder / "other.key");
    const String url = good.url("/big", "127.0.0.1", "https");
    // The test CA is not yet trusted, so the same URL that succeeds further down is refused here;
    // the order of the two halves matters.
    EXPECT_EQ(thrown([&] { (void)makeHttpRequestGET(url, 10000); }),
              "Failed to send GET request to " + T::utf8(url) + "\nError: " + errorText(12045));

    trustTestCa(); // the machine's root store
    EXPECT_EQ(get(url), bigBody());
    EXPECT_EQ(get(good.url("/hop/0", "localhost", "https")), "final");
    // This certificate is signed by the CA that is trusted by now but names only other.invalid, so
    // the host name is the one thing left to refuse.
    const String wrongHost = other.url("/big", "127.0.0.1", "https");
    EXPECT_EQ(thrown([&] { (void)makeHttpRequestGET(wrongHost, 10000); }),
              "Failed to send GET request to " + T::utf8(wrongHost) + "\nError: " + errorText(12038));

    const String closed = String::fromUtf8(("https://127.0.0.1:" + std::to_string(T::unusedTcpPort()) + "/x").c_str());
    EXPECT_EQ(thrown([&] { (void)makeHttpRequestGET(closed, 10000); }),
              "Failed to send GET request to " + T::utf8(closed) + "\nError: " + errorText(12029));
    const std::pair<String, String> field[] = {{String(u"a"), String(u"b")}};
    // The same failure reaches the caller in two ways: GET throws an Exception, POST returns the
    // message in its Expected.
    EXPECT_EQ(makeHttpRequestPOST(closed, ArrayView<const std::pair<String, String>>(field), 10000).error(),
              String::fromUtf8(("Failed to send POST request to " + T::utf8(closed) + "\nError: " + errorText(12029)).c_str()));
}

TEST_F(Http, TheTimeOutLimitsEachWaitNotTheTransfer) {
    HttpServer server(m_folder.path());
    const String silent = server.url("/silent");
    Timer timer;
    // No response comes at all, so the wait runs out inside makeHttpRequestGET and the message
    // speaks of sending.
    EXPECT_EQ(thrown([&] { (void)makeHttpRequestGET(silent, 1000); }),
              "Failed to send GET request to " + T::utf8(silent) + "\nError: " + errorText(12002));
    EXPECT_GE(timer.getElapsed(), 900);
    EXPECT_LT(timer.getElapsed(), 3000);

    const String stall = server.url("/stall");
    // The response's head does arrive here, so the request succeeds and the time-out comes from a
    // later read, with the other message.
    AutoPtr<HttpInputStream> stalled = makeHttpRequestGET(stall, 1000);
    timer.reset();
    EXPECT_EQ(thrown([&] { readAll(*stalled); }),
              "Failed to read response from " + T::utf8(stall) + "\nError: " + errorText(12002));
    EXPECT_LT(timer.getElapsed(), 3000);

    // a byte every 300 ms for 3 s under a 1 s limit
    EXPECT_EQ(get(server.url("/drip"), 1000), "0123456789");
}

TEST_F(Http, ABodyCutShortThrowsAndLeavesNoFile) {
    HttpServer server(m_folder.path());
    struct Case {
        const char* path;
        unsigned long code;
    };
    // In all three the head arrives intact and the body breaks off, so the GET itself succeeds. A
    // connection that is reset gives a code of its own.
    for (const Case& c : {Case{"/short", 12030}, Case{"/chunkcut", 12030}, Case{"/reset", 12031}}) {
        SCOPED_TRACE(c.path);
        const String url = server.url(c.path);
        const std::string expected = "Failed to read response from " + T::utf8(url) + "\nError: " + errorText(c.code);
        const Io::Path target(String::fromUtf8((m_folder / "download.bin").c_str()));
        AutoPtr<HttpInputStream> stream = makeHttpRequestGET(url, 10000);
        EXPECT_EQ(thrown([&] { Io::forwardStreamToFile(*stream, target); }), expected);
        // All cases share one target path, so a partial file left by one would also be seen in the
        // next.
        EXPECT_FALSE(Io::fileExists(target));
        // POST reads the whole body before it returns, so the broken body comes back as its error,
        // worded as a failed read.
        const Expected<String, String> posted = makeHttpRequestPOST(url, {}, 10000);
        ASSERT_FALSE(posted.hasValue());
        EXPECT_EQ(T::utf8(posted.error()), expected);
    }
}

TEST_F(Http, HttpThreadsFetchAtOnceAndFailedRequestsLeaveNoDescriptor) {
    HttpServer server(m_folder.path());
    const std::string expected = bigBody();
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // The threads only count; the assertion waits until they are joined. An Exception
            // leaving a thread's function would end the whole process.
            if (get(server.url("/big")) == expected)
                ++good;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good, 8);

    const String closed = String::fromUtf8(("http://127.0.0.1:" + std::to_string(T::unusedTcpPort()) + "/x").c_str());
    (void)thrown([&] { (void)makeHttpRequestGET(closed, 1000); }); // whatever one-time set-up there is
    // Counted after one failed request, so descriptors opened once and kept are not taken for a
    // leak. One leaked by each of the 100 refused connections below would then add 100.
    const int before = openDescriptors();
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(thrown([&] { (void)makeHttpRequestGET(closed, 1000); }).empty());
    for (int i = 0; i < 20; ++i) {
        // The stream is destroyed at the end of each round, so its connection has to be gone by
        // the final count.
        AutoPtr<HttpInputStream> stream = makeHttpRequestGET(server.url("/short"), 1000);
        (void)thrown([&] { readAll(*stream); });
    }
    EXPECT_EQ(openDescriptors(), before);
}
