#include "ostrellib/utility/functiontracer.h"

#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/containers/stringutils.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/textstream.h"
#include "ostrellib/platform/host/clock.h"

#include <cstdio>
#include <string>
#include <utility>

namespace Ostrel::Detail {

namespace {

struct TraceNode {
    const char* firstText = nullptr;
    const char* secondText = nullptr;
    int32_t start = 0;
    int32_t end = 0; // 0 while the call runs
    TraceNode* parent = nullptr;
    Stack<TraceNode> children;

    TraceNode() = default;
    TraceNode(const char* first, const char* second, int32_t startTime, TraceNode* parentNode)
        : firstText(first), secondText(second), start(startTime), parent(parentNode) {}
    // The children's parent links follow the node when its Stack grows.
    TraceNode(TraceNode&& other) noexcept
        : firstText(other.firstText), secondText(other.secondText), start(other.start), end(other.end),
          parent(other.parent), children(std::move(other.children)) {
        for (TraceNode& child : children)
            child.parent = this;
    }
    TraceNode& operator=(TraceNode&&) = delete;
};

// The root is made by the first traced call and freed at unload; the current node starts at it.
constinit TraceNode* g_root = nullptr;
constinit TraceNode* g_current = nullptr;
constinit uint32_t g_nextFileNumber = 10000;
constinit int64_t g_clockOrigin = 0;
constinit TracerClock g_clock = nullptr;

TraceNode& root() {
    if (g_root == nullptr)
        g_root = new TraceNode;
    return *g_root;
}

TraceNode& current() {
    if (g_current == nullptr)
        g_current = &root();
    return *g_current;
}

// Whole milliseconds since the library was loaded. Not the C runtime's clock(), which counts the
// processor time of the process here rather than the time that passed.
int32_t monotonicMilliseconds() {
    const int64_t elapsed = Host::performanceCounter() - g_clockOrigin;
    const int64_t frequency = Host::performanceFrequency();
    const int64_t milliseconds = (elapsed / frequency) * 1000 + (elapsed % frequency) * 1000 / frequency;
    return int32_t(uint32_t(uint64_t(milliseconds)));
}

int32_t now() { return g_clock != nullptr ? g_clock() : monotonicMilliseconds(); }

int64_t totalTime(const TraceNode& node) { return int64_t(node.end) - int64_t(node.start); }

// Each byte becomes the character of that number, as a byte widened by a wide text stream.
void appendWidened(std::u16string& text, const char* bytes) {
    if (bytes == nullptr)
        return;
    for (; *bytes != '\0'; ++bytes)
        text.push_back(char16_t(static_cast<unsigned char>(*bytes)));
}

void appendAscii(std::u16string& text, const char* ascii) {
    for (; *ascii != '\0'; ++ascii)
        text.push_back(char16_t(*ascii));
}

void writeNode(std::u16string& text, const TraceNode& node, int depth) {
    for (int i = 0; i < depth; ++i)
        appendAscii(text, "   ");
    const int64_t total = totalTime(node);
    char number[32];
    std::snprintf(number, sizeof number, "%6lld", static_cast<long long>(total));
    appendAscii(text, number);
    appendAscii(text, "ms ");
    int64_t childrenTime = 0;
    for (const TraceNode& child : node.children)
        childrenTime += totalTime(child);
    appendAscii(text, "      ");
    appendWidened(text, node.secondText);
    appendAscii(text, " (");
    appendWidened(text, node.firstText);
    appendAscii(text, ")");
    if (childrenTime > 0) {
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(total - childrenTime));
        appendAscii(text, ". ");
        appendAscii(text, number);
        appendAscii(text, "ms spent in the function without traced sub-calls");
    }
    appendAscii(text, "\n");
    if (node.children.isEmpty())
        return;
    appendAscii(text, "\n");
    for (const TraceNode& child : node.children)
        writeNode(text, child, depth + 1);
    appendAscii(text, "\n");
}

} // namespace

FunctionTracer::FunctionTracer(const char* firstText, const char* secondText) {
    TraceNode& parent = current();
    const int32_t start = now();
    g_current = &parent.children.emplace(firstText, secondText, start, &parent);
}

FunctionTracer::~FunctionTracer() {
    TraceNode& node = current();
    // A dump inside the call (or an unbalanced use) may have left the root current.
    if (&node == &root())
        return;
    node.end = now();
    g_current = node.parent;
}

FunctionElapsedTime::FunctionElapsedTime(const char* label, const char* functionName)
    : m_timer(1000), m_label(label), m_functionName(functionName) {}

FunctionElapsedTime::~FunctionElapsedTime() {
    try {
        std::u16string label;
        appendWidened(label, m_label);
        std::u16string name;
        appendWidened(name, m_functionName);
        debugPrint(String(u">>> "), String(label.c_str()), String(name.c_str()), String(u"took"),
                   Str::getFormatted(uint64_t(m_timer.getElapsed())), String(u"ms."));
    } catch (...) {
        // A report that cannot be written (no memory) is not worth ending the program for.
    }
}

void setTracerClock(TracerClock clock) { g_clock = clock; }

void startFunctionTracer() { g_clockOrigin = Host::performanceCounter(); }

void releaseFunctionTracer() {
    delete std::exchange(g_root, nullptr);
    g_current = nullptr;
}

} // namespace Ostrel::Detail

namespace Ostrel {

void dumpTraces() {
    const uint32_t number = Detail::g_nextFileNumber++;
    Io::TextOutputStream out(Io::Path(String(u"C:/Ostrel/tracer-log-") + String::fromAscii(std::to_string(number).c_str()) +
                                      String(u".txt")),
                             Io::UTF8, Flags<Io::TextOutputStream::Open>::fromValue(6));
    std::u16string text = u"Call stack trace\n================\n\n";
    const Detail::TraceNode& top = Detail::root();
    // With nothing traced since the last dump there is no call to write: the heading stands alone.
    if (!top.children.isEmpty())
        Detail::writeNode(text, top.children.back(), 0);
    out.write(String(text.c_str()));
    Detail::current().children.clear();
    out.close();
}

} // namespace Ostrel
