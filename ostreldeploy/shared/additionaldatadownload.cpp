#include "ostreldeploy/shared/additionaldatadownload.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/stringutils.h"
#include "ostrellib/net/http.h"
#include "ostrellib/platform/winapi.h"

#include <atomic>

#ifndef OSTREL_INSTALLER_HOST
#define OSTREL_INSTALLER_HOST "download.ostrelrenderer.com"
#endif

namespace Ostrel {

namespace {

std::atomic<bool> cancelRequested{false};

// "127.a.b.c:port" with each number in its range; anything else is not a loopback switch.
bool isLoopbackHostAndPort(const String& text) {
    const Stack<String> hostAndPort = text.explode(String(u":"), String::KEEP_EMPTY);
    if (hostAndPort.size != 2)
        return false;
    const Stack<String> octets = hostAndPort[0].explode(String(u"."), String::KEEP_EMPTY);
    if (octets.size != 4)
        return false;
    const auto number = [](const String& digits, uint32_t largest, uint32_t& value) {
        if (digits.isEmpty() || digits.getLength() > 5)
            return false;
        value = 0;
        for (int i = 0; i < digits.getLength(); ++i) {
            if (digits[i] < u'0' || digits[i] > u'9')
                return false;
            value = value * 10 + uint32_t(digits[i] - u'0');
        }
        return value <= largest;
    };
    uint32_t value = 0;
    for (int64_t i = 0; i < 4; ++i) {
        if (!number(octets[i], 255, value) || (i == 0 && value != 127))
            return false;
    }
    return number(hostAndPort[1], 65535, value) && value > 0;
}

} // namespace

void cancelInstallation() { (void)cancelRequested.exchange(true); }

bool isInstallationCanceled() { return cancelRequested.load(); }

String formatByteCount(uint64_t count) {
    constexpr uint64_t kiB = 1024;
    constexpr uint64_t miB = kiB * 1024;
    constexpr uint64_t giB = miB * 1024;
    if (count < kiB)
        return toString(count) + u" B";
    if (count < miB)
        return Str::getFormattedWithoutTrailingZeros(double(count) / double(kiB), 1) + u" KiB";
    if (count < giB)
        return Str::getFormattedWithoutTrailingZeros(double(count) / double(miB), 1) + u" MiB";
    return Str::getFormattedWithoutTrailingZeros(double(count) / double(giB), 1) + u" GiB";
}

String formatDownloadProgress(const HttpInputStream& stream, int64_t bytes) {
    if (cancelRequested.load())
        throw Exception(String(u"Canceled by user"));
    String text = String(u"Downloading additional installer data (") + formatByteCount(uint64_t(bytes < 0 ? 0 : bytes));
    const Optional<int64_t> length = stream.getContentLength();
    if (length && *length >= 0)
        text += String(u" / ") + Str::getFormattedMemorySize(uint64_t(*length));
    text += u")\n";
    return text;
}

String installerServerHost() {
    const Optional<String> test = WinApi::getEnvironmentVariable(String(u"OSTREL_TEST_INSTALLER_HOST"));
    if (test && isLoopbackHostAndPort(*test))
        return *test;
    return String::fromUtf8(OSTREL_INSTALLER_HOST);
}

String additionalDataBase(const String& editionId, const String& version) {
    return String(u"https://") + installerServerHost() + u"/" + editionId + u"/" + version + u"/";
}

} // namespace Ostrel
