// Ostrel::Exception, STOP errors and FunctionChecker.

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"
#include "tests/ostrellib/common/crossmodule.h"
#include "tests/support/ostrelmatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::IsStopError;
using Ostrel::Test::ThrowsOstrelException;
using testing::Not;

// The four UTF-16 units become five bytes, since U+00E9 is encoded as C3 A9; the terminator is
// therefore at index 5.
TEST(Exception, WhatGivesTheUtf8Message) {
    const Exception accented(String(u"caf\u00e9"));
    EXPECT_EQ(std::string(accented.what()), "caf\xC3\xA9");
    EXPECT_EQ(accented.what()[5], '\0');

    // The braces matter: with parentheses around String() this line would declare a function
    // instead of an object. An empty message must still give a readable, terminated text.
    const Exception empty{String()};
    ASSERT_NE(empty.what(), nullptr);
    EXPECT_STREQ(empty.what(), "");

    // what() is virtual, so a handler that knows just std::exception gets the same text.
    const std::exception& base = accented;
    EXPECT_STREQ(base.what(), "caf\xC3\xA9");
}

// The optional lets the test end the source's life while the copy lives on. If both shared one
// text buffer, the last check would read freed memory.
TEST(Exception, CopiesOwnTheirMessage) {
    std::optional<Exception> source(std::in_place, String(u"\u00e9t\u00e9"));
    const Exception copy(*source);
    EXPECT_NE(copy.what(), source->what());
    source.reset();
    EXPECT_STREQ(copy.what(), "\xC3\xA9t\xC3\xA9");

    Exception assigned{String(u"old")};
    assigned = copy;
    EXPECT_STREQ(assigned.what(), copy.what());
    EXPECT_NE(assigned.what(), copy.what());

    // The moved-from object is not looked at again; the test promises nothing about its text.
    Exception moved(std::move(assigned));
    EXPECT_STREQ(moved.what(), "\xC3\xA9t\xC3\xA9");
}

TEST(Exception, HeapInstancesLiveInLibraryBlocks) {
    const int64_t before = getAllocatedMemory();
    // Held as a Polymorphic pointer so that the delete has to go through the virtual destructor;
    // the byte count must then return exactly to its start.
    Polymorphic* error = new Exception(String(u"on the heap"));
    EXPECT_GT(getAllocatedMemory(), before);
    delete error;
    EXPECT_EQ(getAllocatedMemory(), before);
}

// The location text ends with an open bracket, and stopError adds the line number and the closing
// one: 51 gives "(51)". throwStop throws an exception with the same kind of text.
TEST(Exception, StopErrorNamesSourceAndLine) {
    EXPECT_STREQ(stopError(u"STOP@c:\\ostrel\\src\\ostrellib\\version.cpp(", 51).what(),
                 "STOP@c:\\ostrel\\src\\ostrellib\\version.cpp(51)");
    EXPECT_THAT([] { throwStop(u"STOP@c:\\ostrel\\src\\ostrellib\\version.cpp(", 51); },
                ThrowsOstrelException(IsStopError("version", 51)));

    // The matcher takes the file with or without its extension and nothing else.
    const std::string text = "STOP@c:\\ostrel\\src\\ostrellib\\containers\\stringutils.cpp(242)";
    EXPECT_THAT(text, IsStopError("containers\\stringutils", 242));
    EXPECT_THAT(text, IsStopError("containers\\stringutils.cpp", 242));
    // 24 is the beginning of 242 and "string" the beginning of "stringutils", so a matcher that
    // compared prefixes would accept these. The folder below ostrellib is part of the name too.
    EXPECT_THAT(text, Not(IsStopError("containers\\stringutils", 24)));
    EXPECT_THAT(text, Not(IsStopError("containers\\string", 242)));
    EXPECT_THAT(text, Not(IsStopError("stringutils", 242)));
    EXPECT_THAT("STOP@c:\\ostrel\\src\\ostrellib\\version(51)", IsStopError("version", 51));
}

// A handler matches across libraries just when both sides agree on the identity of the Exception
// type. Without that, the first error would escape from catchLibraryStopError.
TEST(Exception, CaughtByTypeAcrossModules) {
    // Thrown inside OstrelLib, caught in the other library.
    EXPECT_THAT(CrossModule::catchLibraryStopError(), IsStopError("common\\memory", 58));
    // Thrown inside OstrelLib, passing through nothing else, caught here.
    EXPECT_THAT([] { CrossModule::allocate(8, 5); }, ThrowsOstrelException(IsStopError("common\\memory", 58)));
    // Thrown in the other library, caught here.
    EXPECT_THAT([] { CrossModule::throwFromModule("from the module"); },
                ThrowsOstrelException(testing::StrEq("from the module")));
}

TEST(FunctionChecker, CountsThreadsInsideTheScope) {
    AtomicInt<int> counter(5);
    {
        Detail::FunctionChecker check({}, counter, "scope");
        EXPECT_EQ(counter.load(), 6);
    }
    EXPECT_EQ(counter.load(), 5);
    {
        // ONCE_ONLY leaves the increment in place when the scope ends, so the counter stays at 6
        // instead of returning to 5.
        Detail::FunctionChecker check(Detail::ONCE_ONLY, counter, "scope");
    }
    EXPECT_EQ(counter.load(), 6);

    // Many threads inside at once share one counter.
    AtomicInt<int> inside;
    constexpr int kThreads = 8;
    // Both barriers count the eight workers plus this thread. The first opens once every checker
    // exists, and the second keeps them alive until the counter has been read.
    std::barrier allIn(kThreads + 1);
    std::barrier mayLeave(kThreads + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            Detail::FunctionChecker check({}, inside, "worker");
            allIn.arrive_and_wait();
            mayLeave.arrive_and_wait();
        });
    }
    allIn.arrive_and_wait();
    EXPECT_EQ(inside.load(), kThreads);
    mayLeave.arrive_and_wait();
    // Passing the second barrier merely allows the workers to leave; the joins make sure that
    // their checkers are destroyed before the counter is read again.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(inside.load(), 0);
}
