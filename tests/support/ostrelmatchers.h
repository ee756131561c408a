#pragma once

// gmock matchers for the library's errors.
//
//     EXPECT_THAT([] { ostrelMalloc(1, 3); }, ThrowsOstrelException(IsStopError("common\\memory", 58)));
//     EXPECT_THAT(call, ThrowsOstrelException(testing::HasSubstr("Cannot open")));

#include "ostrellib/common/exception.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>

namespace Ostrel::Test {

// Matches the what() text of a STOP error: "STOP@c:\ostrel\src\ostrellib\" + folderAndFile
// (e.g. "common\\memory"; the file's extension may follow in the text or be given here) + "(" +
// line + ")".
MATCHER_P2(IsStopError, folderAndFile, line,
           std::string("is the STOP error of ") + std::string(folderAndFile) + " line " + std::to_string(line)) {
    const std::string text(arg);
    const std::string head = std::string("STOP@c:\\ostrel\\src\\ostrellib\\") + std::string(folderAndFile);
    const std::string tail = "(" + std::to_string(line) + ")";
    if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    // Between the two only an extension may stand: "." and letters.
    const std::string middle = text.substr(head.size(), text.size() - head.size() - tail.size());
    if (middle.empty())
        return true;
    if (middle[0] != '.' || middle.size() < 2)
        return false;
    for (size_t i = 1; i < middle.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(middle[i])))
            return false;
    return true;
}

// Matches a callable that throws an Ostrel::Exception whose what() text matches messageMatcher.
template <typename MessageMatcher>
auto ThrowsOstrelException(MessageMatcher messageMatcher) {
    return testing::ThrowsMessage<Ostrel::Exception>(messageMatcher);
}

// The what() text of the Ostrel::Exception that body throws ("" when it throws none), for tests
// that take a message apart.
inline std::string messageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const Ostrel::Exception& e) {
        return e.what();
    }
    return "";
}

} // namespace Ostrel::Test
