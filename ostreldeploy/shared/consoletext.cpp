#include "ostreldeploy/shared/consoletext.h"

#include <cstdio>

namespace Ostrel::ConsoleText {

namespace {

void writeTo(std::FILE* stream, std::string_view text) {
    // A closed or broken stream loses the text; the console is not worth failing a run for.
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void writeTo(std::FILE* stream, const String& text) {
    const auto utf8 = text.toUtf8();
    writeTo(stream, std::string_view(utf8.get(), size_t(utf8.getLength())));
}

} // namespace

void writeOutput(const String& text) { writeTo(stdout, text); }

void writeError(const String& text) { writeTo(stderr, text); }

void writeOutputUtf8(std::string_view text) { writeTo(stdout, text); }

} // namespace Ostrel::ConsoleText
