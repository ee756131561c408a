// RegExp over UTF-16 Strings: match, search, groups, both replaceAll forms, and long subjects.

#include "ostrellib/utility/regexp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Ostrel;

namespace {

// The length comes from text.size() and the units are stored one by one, so zero units and lone
// surrogates in the test data arrive unchanged.
String u16(const std::u16string& text) {
    String result(L' ', int(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
        result[int(i)] = text[i];
    return result;
}

std::u16string std16(const String& text) { return std::u16string(text.begin(), text.end()); }

// What one group should be, with offset and length in UTF-16 units. Group 0 is the whole match.
struct Group {
    int64_t first;
    int64_t length;
    std::u16string text;
};

void expectGroups(const RegExpMatch& match, const std::vector<Group>& expected) {
    // Leaves this helper when the counts differ, before the loop could index past the end. It does
    // not end the calling test.
    ASSERT_EQ(match.size(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("group " + std::to_string(i));
        EXPECT_EQ(match[int(i)].length(), expected[i].length);
        EXPECT_EQ(std16(match[int(i)].string()), expected[i].text);
        if (expected[i].length != 0) { // where an unmatched group starts differs between runtimes
            EXPECT_EQ(match[int(i)].first(), expected[i].first);
        }
    }
}

// Runs work on a thread whose stack is stackBytes, as a worker with a small stack would.
void runWithStack(size_t stackBytes, void (*work)(void*), void* context) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // The system refuses a stack below its minimum size, and the assert reports that instead of
    // going on with the default stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    // pthread_create passes on a single pointer, so function and context travel together. The
    // struct lives on this stack frame, which is sound only because the function joins the thread
    // before it returns.
    struct Job {
        void (*work)(void*);
        void* context;
    } job{work, context};
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      auto* j = static_cast<Job*>(argument);
                      j->work(j->context);
                      return nullptr;
                  },
                  &job),
              0);
    // Waits for the work to end. After this the caller may read the results that the work left in
    // context.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace

TEST(RegExp, MatchAndSearchGiveTheGroupsWithUtf16Offsets) {
    // The groups list doubles as the expected outcome: an empty one means that the expression must
    // not match.
    struct Row {
        const char* name;
        std::u16string pattern;
        std::u16string subject;
        bool whole; // match, else search
        std::vector<Group> groups; // empty: no match
    };
    // The units are D83D and DE00. The expression works on single units, so a quantifier written
    // after the pair applies to DE00 alone.
    const std::u16string pair = u"\U0001F600"; // two units
    // Groups are numbered by their opening parenthesis. In the mail row, group 2 is example.org at
    // offset 14 and group 3 is the example nested in it, which starts at the same offset.
    const Row rows[] = {
        {"whole subject", u"a+", u"aaa", true, {{0, 3, u"aaa"}}},
        {"match needs the whole subject", u"a+", u"baaa", true, {}},
        {"search finds it inside", u"a+", u"baaa", false, {{1, 3, u"aaa"}}},
        {"leftmost match", u"\\d+", u"x12y345", false, {{1, 2, u"12"}}},
        {"groups in order of their parentheses", u"(\\w+)@((\\w+)\\.org)", u"mail: someone@example.org!", false,
         {{6, 19, u"someone@example.org"}, {6, 7, u"someone"}, {14, 11, u"example.org"}, {14, 7, u"example"}}},
        {"group that took no part", u"(a)|(b)", u"b", true, {{0, 1, u"b"}, {0, 0, u""}, {0, 1, u"b"}}},
        {"case-sensitive", u"abc", u"ABC", true, {}},
        {"dot takes one unit of a surrogate pair", u"..a", pair + u"a", true, {{0, 3, pair + u"a"}}},
        {"offsets count units after a surrogate pair", u"a", pair + u"a", false, {{2, 1, u"a"}}},
        {"a quantifier after a pair repeats its second unit only", pair + u"+", u"x" + pair + u"\xDE00" + pair, false,
         {{1, 3, pair + u"\xDE00"}}},
        {"a group repeats the whole pair", u"(?:" + pair + u")+", u"x" + pair + pair, false, {{1, 4, pair + pair}}},
        {"lone surrogates are units like any other", u"\xD800.", u"z\xD800\xDC01", false, {{1, 2, u"\xD800\xDC01"}}},
        {"embedded zero unit", std::u16string(u"a\0b", 3), std::u16string(u"xa\0b", 4), false,
         {{1, 3, std::u16string(u"a\0b", 3)}}},
        {"empty subject, empty match", u"x*", u"", true, {{0, 0, u""}}},
        {"no match anywhere", u"q", u"abc", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RegExp expression(u16(row.pattern));
        const RegExpMatch found = row.whole ? expression.match(u16(row.subject)) : expression.search(u16(row.subject));
        // The three ways to ask whether something was found must agree for each row, including the
        // rows without a match.
        EXPECT_EQ(bool(found), !row.groups.empty());
        EXPECT_EQ(found.isEmpty(), row.groups.empty());
        EXPECT_EQ(!found, row.groups.empty());
        if (!row.groups.empty()) {
            expectGroups(found, row.groups);
            // The text of a match is that of group 0.
            EXPECT_EQ(std16(found.string()), row.groups[0].text);
        }
    }
}

TEST(RegExp, GroupsAnswerTheirBoundsAndEmptiness) {
    const RegExpGroup one(5, 1, String(u"x"));
    // last() is inclusive: 5 + 1 - 1 = 5. For an empty group it falls one before first, which
    // gives 4 below, so a loop from first to last runs zero times.
    EXPECT_EQ(one.last(), 5);
    EXPECT_TRUE(bool(one));
    EXPECT_FALSE(one.isEmpty());
    const RegExpGroup none(5, 0, String());
    EXPECT_EQ(none.last(), 4);
    EXPECT_TRUE(!none);
    EXPECT_TRUE(none.isEmpty());

    const RegExpGroup groups[] = {RegExpGroup(0, 2, String(u"ab")), RegExpGroup(1, 1, String(u"b"))};
    // Builds a match from given groups without running an expression; the first group serves as
    // the whole match.
    const RegExpMatch copied{ArrayView<const RegExpGroup>(groups)};
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(std16(copied.string()), u"ab");
    EXPECT_EQ(copied[1].first(), 1);
    EXPECT_TRUE(RegExpMatch().isEmpty());
}

TEST(RegExp, ReplaceAllReadsTheEcmaScriptFormat) {
    struct Row {
        const char* name;
        std::u16string pattern, subject, replacement, expected;
    };
    // In the row with "[$`|$']" the hyphen is replaced by [ab|cd] while ab and cd stay around it.
    // Where x* finds nothing to consume, it still matches before a, before b and at the end,
    // giving three hyphens.
    const Row rows[] = {
        {"plain text between matches is kept", u"o", u"foo bar boo", u"0", u"f00 bar b00"},
        {"numbered groups", u"(\\w+)=(\\w+)", u"a=1, b=2", u"$2:$1", u"1:a, 2:b"},
        {"whole match", u"\\d+", u"x12y3", u"<$&>", u"x<12>y<3>"},
        {"text before and after the match", u"-", u"ab-cd", u"[$`|$']", u"ab[ab|cd]cd"},
        {"literal dollar", u"\\d", u"a1", u"$$", u"a$"},
        {"empty matches at every position", u"x*", u"ab", u"-", u"-a-b-"},
        {"no match gives the subject", u"z", u"abc", u"!", u"abc"},
        {"units above the basic plane survive", u"b", u"\U0001F600b\U0001F600", u"\u00E9", u"\U0001F600\u00E9\U0001F600"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std16(RegExp(u16(row.pattern)).replaceAll(u16(row.subject), u16(row.replacement))), row.expected);
    }
}

TEST(RegExp, ReplaceAllWithACallbackSeesEachMatchWithSubjectOffsets) {
    struct Row {
        const char* name;
        std::u16string pattern, subject, expected;
        // Kept apart from the expected text so that the number and order of the calls are checked
        // as well.
        std::vector<int64_t> firsts; // offsets of the whole matches handed to the callback
    };
    // The callback writes "<offset:text|group1>".
    const Row rows[] = {
        {"every match with its group", u"(\\d)\\d*", u"a12b3", u"a<1:12|1>b<4:3|3>", {1, 4}},
        {"empty matches follow the iterator's rule", u"x*", u"ab", u"<0:|>a<1:|>b<2:|>", {0, 1, 2}},
        {"a non-empty match after an empty one, then the empty end", u"a*", u"baa", u"<0:|>b<1:aa|><3:|>", {0, 1, 3}},
        {"no match gives the subject", u"z(.)", u"abc", u"abc", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int64_t> firsts;
        const Function<String(const RegExpMatch&)> callback = [&firsts](const RegExpMatch& m) {
            // The offset counts from the start of the subject, not from the end of the previous
            // match: in a12b3 the second match reports 4.
            firsts.push_back(m[0].first());
            String text = String(u"<") + toString(m[0].first()) + String(u":") + m.string() + String(u"|");
            // Without parentheses in the pattern there is only group 0, and the part after the bar
            // stays empty.
            if (m.size() > 1)
                text += m[1].string();
            return text + String(u">");
        };
        EXPECT_EQ(std16(RegExp(u16(row.pattern)).replaceAll(u16(row.subject), callback)), row.expected);
        EXPECT_EQ(firsts, row.firsts);
    }
}

// The second of three matches throws. The exception has to reach the caller with its type intact,
// and the count of 2 shows that no further match is handed out after it.
TEST(RegExp, CallbackExceptionLeavesReplaceAll) {
    int calls = 0;
    const Function<String(const RegExpMatch&)> failing = [&calls](const RegExpMatch&) -> String {
        if (++calls == 2)
            throw std::runtime_error("stop here");
        return String(u"#");
    };
    EXPECT_THROW(RegExp(String(u"a")).replaceAll(String(u"aaa"), failing), std::runtime_error);
    EXPECT_EQ(calls, 2);
}

TEST(RegExp, BadPatternThrowsTheStandardRegexError) {
    // In turn: an unclosed group, an unclosed class, a repeat range that runs backwards, a
    // quantifier with nothing to repeat, a stray closing parenthesis and a backslash with nothing
    // after it.
    for (const char16_t* pattern : {u"(", u"[a", u"a{2,1}", u"*", u"a)", u"\\"}) {
        SCOPED_TRACE(std::string(String(pattern).toUtf8().get()));
        EXPECT_THROW(RegExp{String(pattern)}, std::regex_error);
    }
}

TEST(RegExp, DefaultRegExpNeverMatches) {
    const RegExp nothing;
    // Not even the empty subject matches, which sets a default RegExp apart from one that accepts
    // empty text, such as x* above.
    EXPECT_TRUE(nothing.match(String()).isEmpty());
    EXPECT_TRUE(nothing.search(String(u"abc")).isEmpty());
    // Without a match both forms of replaceAll give back the subject, and the callback is not
    // called.
    EXPECT_EQ(std16(nothing.replaceAll(String(u"abc"), String(u"x"))), u"abc");
    int calls = 0;
    const Function<String(const RegExpMatch&)> callback = [&calls](const RegExpMatch&) {
        ++calls;
        return String();
    };
    EXPECT_EQ(std16(nothing.replaceAll(String(u"abc"), callback)), u"abc");
    EXPECT_EQ(calls, 0);
}

TEST(RegExp, CopiesShareTheExpressionAcrossThreads) {
    RegExp original(String(u"(\\d+)-(\\d+)"));
    const RegExp copy = original;
    original = RegExp(); // the copy keeps the compiled expression alive
    // Eight threads count into this, so it must be atomic. The threads only count; the checks run
    // on the test's own thread afterwards.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run. The expression is captured by reference, so all threads search through the
        // same object.
        threads.emplace_back([&copy, &good, t] {
            for (int i = 0; i < 200; ++i) {
                // Thread 3 in round 17 searches "n3-17" and must get the groups 3 and 17. A result
                // mixed up between threads would show other numbers.
                const String subject = String(u"n") + toString(t) + String(u"-") + toString(i);
                const RegExpMatch m = copy.search(subject);
                // The size is tested first, so a failed search is not indexed and simply goes
                // uncounted.
                if (m.size() == 3 && m[1].string() == toString(t) && m[2].string() == toString(i))
                    ++good;
            }
        });
    }
    // The joins must come before the counter is read, and before copy and good go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 8 * 200);
    // Assigning a default RegExp emptied the original, although its copy went on matching.
    EXPECT_TRUE(original.search(String(u"1-2")).isEmpty());
}

// The standard matcher recurses once or more per subject unit. The patterns the library uses must
// match a subject as long as the longest Windows path (32,767 units) anywhere: on the main thread,
// on a worker with a small stack, and under AddressSanitizer, whose frames are several times larger.
namespace {
// Carries the input to runLongSubject and its results back. The lengths start at -1, which no real
// length can equal, so work that never ran cannot pass.
struct LongSubjectRun {
    const char16_t* pattern;
    String subject;
    bool matched = false;
    int64_t wholeLength = -1;
    int64_t replacedLength = -1;
    int callbacks = 0;
};

// Has the signature runWithStack expects, so the same work runs directly or on a worker. It only
// records results and leaves the checks to the caller.
void runLongSubject(void* argument) {
    auto* run = static_cast<LongSubjectRun*>(argument);
    const RegExp expression{String(run->pattern)};
    const RegExpMatch m = expression.match(run->subject);
    run->matched = bool(m);
    run->wholeLength = m ? m[0].length() : -1;
    // "$&" puts each match back as it was, so the length must come out unchanged.
    run->replacedLength = expression.replaceAll(run->subject, String(u"$&")).getLength();
    const Function<String(const RegExpMatch&)> same = [run](const RegExpMatch& found) {
        ++run->callbacks;
        return found.string();
    };
    // The callback also returns each match unchanged, so this adds 32767 - 32767 = 0. The one
    // field then covers both forms of replaceAll and should still hold the subject's length.
    run->replacedLength += expression.replaceAll(run->subject, same).getLength() - run->subject.getLength();
}
} // namespace

TEST(RegExp, LongSubjectsMatchOnAnyThreadWithoutOverflowingTheStack) {
    constexpr int kLongestPath = 32767;
    String path(L'a', kLongestPath);
    // Eight letters, then a slash, over and over. The last slash falls at index 32759, so the path
    // ends in a letter, which the pattern .*a needs in order to match the whole of it.
    for (int i = 8; i < kLongestPath; i += 9)
        path[i] = u'/';
    // A value the XML validator checks as an integer or a number.
    String digits(L'7', kLongestPath);
    String number = digits;
    number[1] = u'.';
    // Blanks at 10 and 20 split the digits into three numbers of 10, 9 and 32746 digits, so nearly
    // the whole length falls to the last one.
    String vector = digits;
    vector[10] = u' ';
    vector[20] = u' ';
    struct Row {
        const char* name;
        const char16_t* pattern;
        String subject;
    };
    const Row rows[] = {
        {"one character class", u"[^:]*", path},
        {"any text", u".*", path},
        {"path with an optional drive", u"([A-Za-z]:)?(.*)", path},
        {"repeated folders", u"(?:[^/]*/)*[^/]*", path},
        {"wildcard of a file name", u".*a", path},
        {"alternation inside a repeat", u"(a|/)*", path},
        {"nested groups inside a repeat", u"(((a)|(/)))*", path},
        {"validator's integer", u"^\\d+$", digits},
        {"validator's number", u"^[+-]?\\d+\\.?\\d*([eE][-+]?\\d+)?$", number},
        {"validator's three numbers", u"^[+-]?\\d+\\.?\\d*([eE][-+]?\\d+)?[ ]+[+-]?\\d+\\.?\\d*([eE][-+]?\\d+)?[ ]+"
                                      u"[+-]?\\d+\\.?\\d*([eE][-+]?\\d+)?$", vector},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A size of 0 is no stack size but the sign to run on the calling thread.
        for (const size_t stack : {size_t(0), size_t(256) * 1024}) {
            SCOPED_TRACE(stack == 0 ? "main thread" : "worker with a 256 KiB stack");
            // A fresh record for each stack size, so results of the first run cannot make the
            // second one pass.
            LongSubjectRun run{row.pattern, row.subject};
            if (stack == 0)
                runLongSubject(&run);
            else
                runWithStack(stack, runLongSubject, &run);
            EXPECT_TRUE(run.matched);
            // The whole subject has to be matched, not a part of it cut short by some limit.
            EXPECT_EQ(run.wholeLength, kLongestPath);
            EXPECT_EQ(run.replacedLength, kLongestPath);
            // At least one, not exactly one: a pattern that accepts empty text, such as .*,
            // matches once more at the very end, while the integer pattern needs a digit and
            // matches once.
            EXPECT_GE(run.callbacks, 1);
        }
    }
}
