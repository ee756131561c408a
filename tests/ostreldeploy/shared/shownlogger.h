#pragma once

// An installer logger that keeps what it displays (text and level) besides writing the log file,
// for tests that compare the engine's lines.

#include "ostreldeploy/shared/installerlogger.h"
#include "tests/support/utf8.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ostrel::Test {

using Shown = std::vector<std::pair<std::string, int32_t>>;

class ShownLogger : public InstallerLogger {
public:
    void setStatus(const String&) override {}
    bool showsStatus() const override { return false; }
    void display(const String& text, int32_t level) override { shown.emplace_back(utf8(text), level); }
    Shown shown;
};

} // namespace Ostrel::Test
