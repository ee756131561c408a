#include "ostrellib/utility/regexp.h"

#include "ostrellib/platform/host/threadstack.h"

// GCC 12 sees the standard library's regex compiler copy a std::function that "may be used
// uninitialized" when it builds with the sanitizers; the copy is of a constructed object.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <exception>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace Ostrel {

namespace {

// The standard library's matcher recurses at least once per subject unit, several frames per unit
// for patterns with groups and alternatives, so a long subject overflows an ordinary stack. Each
// match estimates the stack it may need from the subject length and a per-unit cost bound derived
// from the pattern, runs in place when the calling thread has that much left, and otherwise on a
// helper thread with a stack of that size (address space only; pages are touched as used).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kFrameBytes = 1024; // instrumented frames with redzones
#else
constexpr size_t kFrameBytes = 256;
#endif
constexpr size_t kBaseStackBytes = 256 * 1024;
constexpr size_t kMaxHelperStackBytes = size_t(16) << 30;

// Units are widened one by one, surrogates included, so offsets stay UTF-16 offsets and "." takes
// one unit, as with the 16-bit wchar_t of Windows.
std::wstring widen(const String& text) {
    std::wstring wide(size_t(text.getLength()), L'\0');
    for (int i = 0; i < text.getLength(); ++i)
        wide[size_t(i)] = wchar_t(text[i]);
    return wide;
}

String narrow(const std::wstring& wide) {
    if (wide.empty())
        return String();
    String text(L' ', int(wide.size()));
    for (size_t i = 0; i < wide.size(); ++i)
        text[int(i)] = char16_t(wide[i]);
    return text;
}

// A bound on the matcher's frames per subject unit: twice the states of the automaton, which grow
// with the pattern's length and with the counts of its bounded repeats ({n,m} copies its operand).
// Measured needs stay below half of it (nested groups inside a repeat come closest).
size_t framesPerUnit(const String& pattern) {
    size_t frames = 2 * (size_t(pattern.getLength()) + 2);
    for (int i = 0; i < pattern.getLength(); ++i) {
        if (pattern[i] != u'{')
            continue;
        size_t number = 0;
        for (int j = i + 1; j < pattern.getLength() && pattern[j] != u'}'; ++j) {
            if (pattern[j] >= u'0' && pattern[j] <= u'9')
                number = number * 10 + size_t(pattern[j] - u'0');
            else if (pattern[j] == u',')
                number = 0; // the largest count is the last one
            else
                break;
            if (number > (size_t(1) << 20))
                break;
        }
        frames += 4 * number;
    }
    return frames;
}

} // namespace

class RegExp::Internal {
public:
    Internal() = default;
    explicit Internal(const String& pattern)
        : m_regex(widen(pattern), std::regex_constants::ECMAScript), m_compiled(true),
          m_bytesPerUnit(framesPerUnit(pattern) * kFrameBytes) {}

    bool isCompiled() const { return m_compiled; }
    const std::wregex& regex() const { return m_regex; }

    // Runs work, which matches over units subject units, where the stack is large enough; its
    // exceptions reach the caller.
    template <typename Work>
    void withStackFor(int64_t units, Work&& work) const {
        const size_t perUnit = m_bytesPerUnit;
        const size_t count = size_t(units < 0 ? 0 : units);
        const bool fits = perUnit == 0 || count <= (kMaxHelperStackBytes - kBaseStackBytes) / perUnit;
        const size_t needed = fits ? kBaseStackBytes + count * perUnit : kMaxHelperStackBytes;
        if (fits && needed <= Host::remainingStackBytes()) {
            work();
            return;
        }
        if (!fits)
            throw std::regex_error(std::regex_constants::error_stack);
        struct Context {
            Work* work;
            std::exception_ptr error;
        } context{&work, nullptr};
        const bool ran = Host::runOnThreadWithStack(
            needed,
            [](void* argument) {
                auto* c = static_cast<Context*>(argument);
                try {
                    (*c->work)();
                } catch (...) {
                    c->error = std::current_exception();
                }
            },
            &context);
        if (!ran)
            throw std::regex_error(std::regex_constants::error_stack);
        if (context.error)
            std::rethrow_exception(context.error);
    }

    // The groups of a standard match; offsets from begin, the texts copied from the subject.
    static RegExpMatch toMatch(const std::wsmatch& result, std::wstring::const_iterator begin, const String& subject) {
        Stack<RegExpGroup> groups;
        groups.reserve(int64_t(result.size()));
        for (size_t i = 0; i < result.size(); ++i) {
            const std::wssub_match& sub = result[i];
            const int64_t first = sub.first - begin;
            if (sub.matched) {
                const int64_t length = sub.second - sub.first;
                groups.emplace(first, length, subject.getSubstr(int(first), int(length)));
            } else {
                groups.emplace(first, 0, String());
            }
        }
        return adoptGroups(std::move(groups));
    }

private:
    std::wregex m_regex;
    bool m_compiled = false;
    size_t m_bytesPerUnit = 0;
};

RegExpGroup::RegExpGroup(int64_t first, int64_t length, String text)
    : m_first(first), m_length(length), m_text(std::move(text)) {}

RegExpMatch::RegExpMatch(ArrayView<const RegExpGroup> groups) {
    m_groups.reserve(groups.count);
    for (const RegExpGroup& group : groups)
        m_groups.push(group);
}

RegExpMatch RegExp::adoptGroups(Stack<RegExpGroup>&& groups) {
    RegExpMatch match;
    match.m_groups = std::move(groups);
    return match;
}

RegExp::RegExp() : m_internal(makeShared<Internal>()) {}
RegExp::RegExp(const String& pattern) : m_internal(makeShared<Internal>(pattern)) {}
RegExp::RegExp(const RegExp& other) = default;
RegExp::RegExp(RegExp&& other) noexcept = default;
RegExp& RegExp::operator=(const RegExp& other) = default;
RegExp& RegExp::operator=(RegExp&& other) noexcept = default;
RegExp::~RegExp() = default;

namespace {

// The match of the whole subject (whole) or the leftmost one in it.
RegExpMatch firstMatch(const SharedPtr<RegExp::Internal>& internal, const String& subject, bool whole) {
    RegExpMatch found;
    if (!internal || !internal->isCompiled())
        return found;
    const std::wstring wide = widen(subject);
    internal->withStackFor(subject.getLength(), [&] {
        std::wsmatch result;
        const std::wregex& regex = internal->regex();
        if (whole ? std::regex_match(wide, result, regex) : std::regex_search(wide, result, regex))
            found = RegExp::Internal::toMatch(result, wide.begin(), subject);
    });
    return found;
}

} // namespace

RegExpMatch RegExp::match(const String& subject) const { return firstMatch(m_internal, subject, true); }

RegExpMatch RegExp::search(const String& subject) const { return firstMatch(m_internal, subject, false); }

String RegExp::replaceAll(const String& subject, const String& replacement) const {
    if (!m_internal || !m_internal->isCompiled())
        return subject;
    const std::wstring wide = widen(subject);
    const std::wstring format = widen(replacement);
    std::wstring replaced;
    m_internal->withStackFor(subject.getLength(), [&] {
        replaced = std::regex_replace(wide, m_internal->regex(), format, std::regex_constants::format_default);
    });
    return narrow(replaced);
}

String RegExp::replaceAll(const String& subject, const Function<String(const RegExpMatch&)>& replacement) const {
    if (!m_internal || !m_internal->isCompiled())
        return subject;
    // The matches are found first (perhaps on a helper thread); the callback runs on this thread.
    const std::wstring wide = widen(subject);
    std::vector<RegExpMatch> matches;
    m_internal->withStackFor(subject.getLength(), [&] {
        const std::wsregex_iterator end;
        for (std::wsregex_iterator it(wide.begin(), wide.end(), m_internal->regex()); it != end; ++it)
            matches.push_back(Internal::toMatch(*it, wide.begin(), subject));
    });
    String result;
    int64_t copied = 0;
    for (const RegExpMatch& found : matches) {
        const int64_t start = found[0].first();
        result += subject.getSubstr(int(copied), int(start - copied));
        result += replacement(found);
        copied = start + found[0].length();
    }
    result += subject.getSubstr(int(copied), subject.getLength() - int(copied));
    return result;
}

} // namespace Ostrel
