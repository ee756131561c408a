#pragma once

// Regular expressions in the ECMAScript grammar over Strings. Offsets and lengths count UTF-16
// units of the subject, and "." matches one unit (a surrogate pair is two units).
//
//     RegExp number(String(u"(\\d+)\\.(\\d+)"));
//     if (RegExpMatch m = number.search(text)) { String whole = m.string(); int64_t at = m[1].first(); }
//     String swapped = number.replaceAll(text, String(u"$2.$1"));
//
// A RegExp is immutable once made; copies share the compiled expression, and one may match from
// several threads at once. Matching never crashes on long subjects: when the calling thread's stack
// is too small for the standard matcher (which recurses once per unit), the match runs on a helper
// thread with a stack large enough. A subject so long that no thread can get such a stack makes the
// match throw std::regex_error (error_stack), as the Windows runtime does past its limits.

#include "ostrellib/common/api.h"
#include "ostrellib/common/function.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

// One group of a match: where it starts in the whole subject, how many units, and a copy of them.
class OSTRELLIB_API RegExpGroup {
public:
    RegExpGroup(int64_t first, int64_t length, String text);

    int64_t first() const { return m_first; }
    int64_t length() const { return m_length; }
    // The offset of the last unit: first + length - 1 (first - 1 for an empty group).
    int64_t last() const { return m_first + m_length - 1; }
    const String& string() const { return m_text; }

    bool isEmpty() const { return m_length == 0; }
    bool operator!() const { return m_length == 0; }
    explicit operator bool() const { return m_length != 0; }

private:
    int64_t m_first;
    int64_t m_length;
    String m_text;
};

// Group 0 is the whole match, group i the i-th capture group in the order of the opening
// parentheses; a group that took no part has length 0 and an empty text. No groups: no match.
class OSTRELLIB_API RegExpMatch {
public:
    RegExpMatch() = default;
    explicit RegExpMatch(ArrayView<const RegExpGroup> groups);

    // No bounds check.
    const RegExpGroup& operator[](int index) const { return m_groups[index]; }
    int size() const { return m_groups.size; }
    // The text of group 0; only on a non-empty match.
    const String& string() const { return m_groups[0].string(); }

    bool isEmpty() const { return m_groups.size == 0; }
    bool operator!() const { return m_groups.size == 0; }
    explicit operator bool() const { return m_groups.size != 0; }

private:
    friend class RegExp;
    Stack<RegExpGroup> m_groups;
};

class OSTRELLIB_API RegExp {
public:
    class Internal;

    // Matches nothing.
    RegExp();
    // Compiles the pattern (ECMAScript, case-sensitive); a pattern the grammar rejects throws
    // std::regex_error.
    explicit RegExp(const String& pattern);
    RegExp(const RegExp& other);
    RegExp(RegExp&& other) noexcept;
    RegExp& operator=(const RegExp& other);
    RegExp& operator=(RegExp&& other) noexcept;
    ~RegExp();

    // Only when the whole subject matches.
    RegExpMatch match(const String& subject) const;
    // The leftmost match anywhere in the subject.
    RegExpMatch search(const String& subject) const;
    // Every match replaced by the replacement in the ECMAScript format ($&, $1..., $`, $', $$);
    // the text between matches is kept.
    String replaceAll(const String& subject, const String& replacement) const;
    // Every match replaced by what the callback answers for it (offsets count from the start of the
    // subject). After an empty match the next search looks for a non-empty match at the same place
    // and otherwise goes on one unit further. An exception of the callback leaves this call.
    String replaceAll(const String& subject, const Function<String(const RegExpMatch&)>& replacement) const;

private:
    // A match holding these groups, without copying them.
    static RegExpMatch adoptGroups(Stack<RegExpGroup>&& groups);

    SharedPtr<Internal> m_internal;
};

} // namespace Ostrel
