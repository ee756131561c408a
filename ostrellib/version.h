#pragma once

// VersionInfo: one release of the product. Versions compare through the 64-bit form, which orders
// them by major number, then build channel, then channel number, then build:
//
//     if (int64_t(installed) < int64_t(getLibVersion())) { ... }
//     getLibVersion().toString(String(u"Beta"));   // "3 Beta (Hotfix 1)"

#include "ostrellib/common/api.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

struct OSTRELLIB_API VersionInfo {
    // Build channels; their names are Detail::buildChannelNames().
    enum Channel : uint8_t {
        DAILY_BUILD = 16,
        RELEASE_CANDIDATE = 32,
        STABLE_RELEASE = 48,
    };

    uint8_t major = 0;
    uint8_t number = 0; // release-candidate or hotfix number
    uint8_t channel = 0;
    int32_t build = 0;
    String date;

    // ((major << 8 | channel) << 8 | number) << 32 | build, with build taken as its 32 bits: a
    // negative build does not spill into the fields above it.
    operator int64_t() const;

    // The major number, a blank and the label when there is one, then by channel
    // " (DailyBuild <date>)", " (Release Candidate <number>)" or " (Hotfix <number>)" (stable with
    // a number above 0; nothing otherwise). Another channel is a STOP error. The build is never shown.
    String toString(const String& label) const;
};

// The record compiled into the library: 3, hotfix 1, stable, build 0, "Dec 17 2018".
OSTRELLIB_API VersionInfo getLibVersion();

} // namespace Ostrel
