#include "ostrellib/version.h"

#include "ostrellib/common/stop.h"

#include <sstream>

namespace Ostrel {

namespace {
constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\version.cpp(";
} // namespace

VersionInfo::operator int64_t() const {
    const uint64_t high = (uint64_t(major) << 8 | channel) << 8 | number;
    return int64_t(high << 32 | uint32_t(build));
}

String VersionInfo::toString(const String& label) const {
    // The 8-bit fields go to the stream as numbers, not as characters.
    std::wostringstream stream;
    stream << unsigned(major);
    if (!label.isEmpty())
        stream << L' ' << label;
    switch (channel) {
    case DAILY_BUILD:
        stream << L" (DailyBuild " << date << L')';
        break;
    case RELEASE_CANDIDATE:
        stream << L" (Release Candidate " << unsigned(number) << L')';
        break;
    case STABLE_RELEASE:
        if (number > 0)
            stream << L" (Hotfix " << unsigned(number) << L')';
        break;
    default:
        throwStop(kStopSource, 51);
    }
    return String(stream.str().c_str());
}

VersionInfo getLibVersion() {
    VersionInfo version;
    version.major = 3;
    version.number = 1;
    version.channel = VersionInfo::STABLE_RELEASE;
    version.build = 0;
    version.date = String(u"Dec 17 2018");
    return version;
}

} // namespace Ostrel
