// Expands REG_EXPAND_SZ data (host/regexpand.h) from the process environment, which getenv and
// environ give as bytes.

#include "ostrellib/platform/host/regexpand.h"

#include "ostrellib/platform/host/casefold.h"
#include "ostrellib/platform/host/regformat.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace Ostrel::Host::RegExpand {

namespace {

std::u16string environmentValue(const std::u16string& name, bool& found) {
    found = false;
    const std::string key = RegFormat::lossyUtf8(name);
    const char* value = std::getenv(key.c_str());
    if (!value) {
        for (char** entry = environ; entry && *entry; ++entry) {
            const char* equals = std::strchr(*entry, '=');
            if (!equals || equals == *entry)
                continue;
            std::u16string entryName;
            if (RegFormat::utf8ToUtf16(std::string_view(*entry, static_cast<std::size_t>(equals - *entry)), entryName) &&
                equalFolded(entryName, name)) {
                value = equals + 1;
                break;
            }
        }
    }
    std::u16string result;
    if (value && RegFormat::utf8ToUtf16(value, result))
        found = true;
    return result;
}

} // namespace

std::u16string expandEnvironment(std::u16string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'%', i);
        if (open == std::u16string_view::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i);
        const std::size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            out += text.substr(open);
            break;
        }
        const std::u16string name(text.substr(open + 1, close - open - 1));
        bool found = false;
        const std::u16string value = name.empty() ? std::u16string() : environmentValue(name, found);
        if (found) {
            out += value;
            i = close + 1;
        } else {
            out += text.substr(open, close - open); // "%NAME" stays; the closing % may open the next one
            i = close;
        }
    }
    return out;
}

std::vector<std::uint8_t> expandedData(const std::vector<std::uint8_t>& data) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    if (data.size() % 2)
        units.push_back(data.back());
    return RegFormat::stringData(expandEnvironment(std::u16string_view(units).substr(0, units.find(u'\0'))));
}

} // namespace Ostrel::Host::RegExpand
