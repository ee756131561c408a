#pragma once

// The expansion of REG_EXPAND_SZ data, as RegGetValueW applies it without RRF_NOEXPAND: every
// %NAME% reference is replaced by that variable of this process's environment, the name matched
// exactly first, then without case (host/casefold.h). A name that the environment does not hold,
// an empty name ("%%") and a "%" without its closing one stay as written; the closing "%" of an
// unknown name may open the next reference ("%A%B%" with only B set gives "%A" and B's value).
// Windows' own variables (ProgramFiles, SystemRoot...) exist only where the environment defines
// them. Variables and data are UTF-8 and UTF-16; a value that is not valid UTF-8 counts as unset.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrel::Host::RegExpand {

// The text with its references replaced.
std::u16string expandEnvironment(std::u16string_view text);

// The data of a REG_EXPAND_SZ value, expanded, as REG_SZ data: its UTF-16LE units up to the first
// zero unit (an odd last byte counts as a unit of its own), expanded, and one terminating zero.
std::vector<std::uint8_t> expandedData(const std::vector<std::uint8_t>& data);

} // namespace Ostrel::Host::RegExpand
