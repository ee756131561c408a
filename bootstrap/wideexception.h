#pragma once

// The launcher's only exception type: the text of one problem, which the fatal-error report shows.
// The text is UTF-8, as all text of the platform layer is.

#include <string>
#include <utility>

namespace Ostrel::Bootstrap {

class WideException {
public:
    explicit WideException(std::string message) : m_message(std::move(message)) {}
    const std::string& message() const { return m_message; }

private:
    std::string m_message;
};

} // namespace Ostrel::Bootstrap
