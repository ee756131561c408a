#include "ostrellib/utility/utils.h"

#include "ostrellib/platform/host/calendar.h"
#include "ostrellib/platform/host/debugoutput.h"
#include "ostrellib/platform/host/modulepath.h"
#include "ostrellib/platform/host/random.h"
#include "ostrellib/platform/host/screendpi.h"
#include "ostrellib/platform/registry.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Ostrel::Detail {

namespace {

std::atomic<DebugClock> g_debugClock{nullptr};

int64_t debugNow() {
    const DebugClock clock = g_debugClock.load(std::memory_order_acquire);
    return clock ? clock() : Host::currentTime();
}

} // namespace

const std::locale& userDefaultLocale() {
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

void setDebugClock(DebugClock clock) { g_debugClock.store(clock, std::memory_order_release); }

void debugPrintImpl(const std::wostringstream& stream) {
    if (!Utils::isDevelopmentEnviro())
        return;
    const std::tm local = Utils::convertToLocalCalendarTime(debugNow());
    const std::string time =
        std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min) + ":" + std::to_string(local.tm_sec);
    const String head = String(u"#OSTREL (") + String::fromAscii(time.c_str()) + String(u")  ");
    String text(stream.str().c_str());
    // Continuation lines start under the first character of the text.
    text.replaceAll(String(u"\n"), String(u"\n") + String(L' ', head.getLength()));
    const String line = head + text + String(u"\n");
    const String::CharBuffer<char> utf8 = line.toUtf8();
    Host::outputDebugString(std::string_view(utf8.get(), size_t(utf8.getLength())));
}

} // namespace Ostrel::Detail

namespace Ostrel::Utils {

namespace {

// What the system hands back is read into a buffer of this many UTF-16 units, as the Windows
// calls are given; the last unit is reserved for the terminating zero, so a longer path is cut
// to 4095 units and the zero never lands past the buffer.
constexpr size_t kModulePathUnits = 4096;

Io::Path pathFromSystem(const std::string& utf8) {
    if (utf8.empty())
        return Io::Path();
    const String full = String::fromUtf8(utf8.c_str());
    char16_t buffer[kModulePathUnits];
    const size_t length = size_t(full.getLength()) < kModulePathUnits - 1 ? size_t(full.getLength())
                                                                           : kModulePathUnits - 1;
    std::memcpy(buffer, full.getData(), length * sizeof(char16_t));
    buffer[length] = 0;
    return Io::Path(String(buffer));
}

// The development flag's key path, value name and code are kept scrambled in the binary and
// unscrambled when they are needed, so that they do not show up in a listing of its strings.
constexpr char16_t kScrambleBase = 0x5a;

template <size_t N>
constexpr std::array<char16_t, N> scramble(const char16_t (&text)[N]) {
    std::array<char16_t, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = char16_t(text[i] ^ char16_t(kScrambleBase + 7 * i));
    return out;
}

template <size_t N>
String unscramble(const std::array<char16_t, N>& scrambled) {
    // Read through volatile so that the compiler cannot fold the plain text back into the binary.
    const volatile char16_t* units = scrambled.data();
    char16_t plain[N];
    for (size_t i = 0; i < N; ++i)
        plain[i] = char16_t(units[i] ^ char16_t(kScrambleBase + 7 * i));
    plain[N - 1] = 0;
    return String(plain);
}

constexpr auto kDevelopmentSubKey = scramble(u"SOFTWARE/OstrelRenderer/Internal");
constexpr auto kDevelopmentValue = scramble(u"DevelopmentStation");
constexpr uint32_t kCodeMask = 0x9e3779b9u;
constexpr uint32_t kScrambledDevelopmentCode = 0x4f5d2c61u ^ kCodeMask;

constexpr const char16_t* kConfigurationKey = u"HKEY_LOCAL_MACHINE/SOFTWARE/OstrelRenderer";

bool readDevelopmentFlag() {
    const String key = String(u"HKEY_LOCAL_MACHINE/") + unscramble(kDevelopmentSubKey);
    const Optional<int> value = WinApi::Registry::getIntValue(key, unscramble(kDevelopmentValue));
    const volatile uint32_t scrambledCode = kScrambledDevelopmentCode;
    return value && uint32_t(*value) == (scrambledCode ^ kCodeMask);
}

const std::numpunct<wchar_t>& userNumpunct() {
    return std::use_facet<std::numpunct<wchar_t>>(Detail::userDefaultLocale());
}

bool isWrapSpace(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\v' || unit == u'\f';
}

} // namespace

Io::Path getExecutableFilePath() { return pathFromSystem(Host::executableFilePath()); }

Io::Path getModuleFilePath(const void* address) { return pathFromSystem(Host::moduleFilePath(address)); }

std::tm convertToLocalCalendarTime(int64_t time) {
    std::tm broken{};
    Host::localCalendarTime(time, broken);
    return broken;
}

std::tm convertToUTCCalendarTime(int64_t time) {
    std::tm broken{};
    Host::utcCalendarTime(time, broken);
    return broken;
}

char16_t decimalPointCharacter() {
    static const char16_t point = char16_t(userNumpunct().decimal_point());
    return point;
}

char16_t thousandsSeparatorCharacter() {
    static const char16_t separator = char16_t(userNumpunct().thousands_sep());
    return separator;
}

String digitsGroupingString() {
    static const std::string grouping = userNumpunct().grouping();
    return String::fromAscii(grouping.c_str());
}

float getFontScale() {
    // Two threads racing on the first call both measure, with the same result.
    static std::atomic<float> scale{-1.0f};
    float value = scale.load(std::memory_order_relaxed);
    if (value < 0.0f) {
        value = float(Host::screenLogicalDpiY()) * 0.010416667f;
        scale.store(value, std::memory_order_relaxed);
    }
    return value;
}

String wrapText(const String& text, int width, const String& prefix) {
    String out;
    const int length = text.getLength();
    // 64 bits: widths and word lengths near the int limits cannot overflow the count.
    const int64_t fullWidth = width;
    int64_t remaining = fullWidth;
    int pos = 0;
    for (;;) {
        while (pos < length && isWrapSpace(text[pos]))
            ++pos;
        if (pos >= length)
            break;
        const int start = pos;
        while (pos < length && !isWrapSpace(text[pos]))
            ++pos;
        const int64_t wordLength = pos - start;
        const String word = text.getSubstr(start, pos - start);
        if (remaining != fullWidth) {
            if (wordLength + 1 <= remaining) {
                out += String(u" ");
                out += word;
                remaining -= wordLength + 1;
            } else {
                out += String(u"\n");
                remaining = fullWidth;
            }
        }
        if (remaining == fullWidth) {
            out += prefix;
            out += word;
            remaining -= wordLength;
        }
        if (pos < length && text[pos] == u'\n') {
            out += String(u"\n");
            remaining = fullWidth;
        }
    }
    return out;
}

String wrapText(const String& text, int width) { return wrapText(text, width, String()); }

const Optional<int> readConfigurationInt(const String& name) {
    return WinApi::Registry::getIntValue(String(kConfigurationKey), name);
}

const Optional<String> readConfigurationString(const String& name) {
    return WinApi::Registry::getStringValue(String(kConfigurationKey), name);
}

uint64_t hash(const void* data, uint64_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    if (data == nullptr)
        return h;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // A 64-bit position: inputs of 4 GiB and more end like any other.
    for (uint64_t i = 0; i < size; ++i) {
        const uint64_t b = bytes[i];
        h = (h ^ ((b << 32) ^ b)) * 0x100000001b3ull;
        h ^= h >> 12;
        h ^= h << 25;
        h ^= h >> 27;
    }
    return h;
}

bool secureRandom(void* buffer, int count) {
    if (count < 0 || (buffer == nullptr && count > 0))
        return false;
    if (count == 0)
        return true;
    return Host::generateRandom(buffer, size_t(count));
}

bool isDebuggerAttached() { return Host::isDebuggerPresent(); }

bool isDevelopmentEnviro() {
    static const bool flag = readDevelopmentFlag();
    return flag;
}

} // namespace Ostrel::Utils
