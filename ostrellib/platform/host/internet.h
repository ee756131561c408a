#pragma once

// The internet client (WinINet's HTTP calls): a session with a user agent, a connection to a host
// and port, a request with a method, an object name and a secure flag, sending it with one header
// block and a body, reading the body in pieces, querying response headers, closing handles. A
// failure leaves the WinINet error code as the thread's last error.
//
// On this machine, over libcurl:
// - The connection is made when the request is sent (as WinINet connects lazily), so an unreachable
//   server fails in sendRequest: 12029 for a refused connection, 12007 for a name that does not
//   resolve, 12002 for a time-out.
// - Certificates and host names are always checked. Trusted roots are Debian's bundle plus every PEM
//   file in $OSTREL_PREFIX/certificates/ (the machine's root store). An unknown authority is 12045,
//   a name that does not match 12038, a certificate out of its dates 12037, other TLS failures 12175.
// - The proxy comes from the usual environment variables; nothing is cached; bodies are not
//   decompressed (no Accept-Encoding is sent).
// - Redirects are followed, at most 10 (more is 12160), never from https to http (12156); the
//   response seen is the final one.
// - sendRequest returns once the final response's headers are in; the body then streams: at most
//   about 1 MiB waits in memory, the transfer is held while nobody reads.
// - The time-out limits connecting and each wait for data (headers or body), never the transfer as a
//   whole; 0 or less means none. A body shorter than its Content-Length, a chunked body cut short or
//   a reset fail the read (12030, 12031), as a truncated body must not pass for a complete one.

#include <cstdint>
#include <string>

namespace Ostrel::Host {

struct InternetHandle;
using HINTERNET = InternetHandle*;

// InternetOpenW with the system's proxy settings.
HINTERNET internetOpen(const std::string& userAgent);
// InternetConnectW for HTTP: remembers the host and port, connects nothing yet.
HINTERNET internetConnect(HINTERNET internet, const std::string& host, uint16_t port);
// HttpOpenRequestW: the request target is "/" + objectName.
HINTERNET httpOpenRequest(HINTERNET connection, const std::string& method, const std::string& objectName,
                          bool secure);
// HttpSendRequestW: headers are lines without their line ends joined by "\r\n"; body as bytes.
bool httpSendRequest(HINTERNET request, const std::string& headers, const std::string& body, int64_t timeoutMs);
// InternetReadFile: up to size bytes; read 0 and true at the end of the body.
bool internetReadFile(HINTERNET request, void* buffer, uint32_t size, uint32_t& read);
// HttpQueryInfoW of one response header by name (any case); false (12150) when it is absent.
bool httpQueryHeader(HINTERNET request, const std::string& name, std::string& value);
// HttpQueryInfoW of the status code as a number: the final response's (after redirects); false
// (12150) before a response has arrived.
bool httpQueryStatusCode(HINTERNET request, uint32_t& status);
// InternetCloseHandle; a null handle does nothing.
void internetCloseHandle(HINTERNET handle);

} // namespace Ostrel::Host
