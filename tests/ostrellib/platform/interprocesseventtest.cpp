// Named events within one process and between processes (platformchild holding, waiting on and
// racing for events), each test on a machine prefix of its own.

#include "ostrellib/common/exception.h"
#include "ostrellib/platform/interprocessevent.h"
#include "tests/ostrellib/platform/childrun.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {

// Checks named events from three sides: the rules for names, creating and opening, seen through
// the constructor's error texts; signalling between threads and handles of one process; and the
// same between processes. Child processes print a line at each step, and the tests read these
// lines to know when to act. Events are backed by files in the prefix's ipc folder, so each test
// makes its ScopedPrefix first, which also makes it the last to be destroyed.
std::string errorOf(const String& name, InterprocessEvent::Mode mode) {
    try {
        // The event ends with this block, so a probe that succeeds has let go of the name again
        // before the caller sees the result.
        InterprocessEvent event(name, mode);
        return "no error";
    } catch (const Exception& error) {
        return error.what();
    }
}

std::vector<std::string> ipcFiles(const ScopedPrefix& prefix) {
    std::vector<std::string> names;
    // With an error code the iterator of a folder that cannot be opened equals the end, so a
    // missing ipc folder gives an empty list instead of an exception.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(prefix.path() + "/ipc", ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

ChildRun platformChild(std::vector<std::string> arguments) {
    ChildRun run;
    run.program = OSTREL_PLATFORMCHILD;
    run.arguments = std::move(arguments);
    return run;
}

} // namespace

TEST(InterprocessEvent, NamesAndModes) {
    ScopedPrefix prefix;
    // Names have 1 to 30 units: the empty one and the one of 31 fail here, whatever the mode, and
    // one of 30 is accepted below.
    EXPECT_EQ(errorOf(String(), InterprocessEvent::CREATE), "Could not create InterprocessEvent (name is too short or long).");
    EXPECT_EQ(errorOf(String(L'x', 31), InterprocessEvent::OPEN), "Could not create InterprocessEvent (name is too short or long).");
    EXPECT_EQ(errorOf(u"Missing", InterprocessEvent::OPEN), "InterprocessEvent \"Missing\" does not exist.");
    EXPECT_TRUE(ipcFiles(prefix).empty()) << "the event made for the check goes again";
    {
        // Held to the end of the block, so the probes that open and close the same event in
        // between do not take it away.
        InterprocessEvent first(String(L'x', 30), InterprocessEvent::CREATE);
        EXPECT_EQ(errorOf(String(L'x', 30), InterprocessEvent::CREATE),
                  "InterprocessEvent \"" + std::string(30, 'x') + "\" already exists.");
        EXPECT_EQ(errorOf(String(L'x', 30), InterprocessEvent::OPEN), "no error");
        EXPECT_EQ(errorOf(String(L'x', 30), InterprocessEvent::Mode(0)), "no error");
        // names are compared exactly
        EXPECT_EQ(errorOf(String(L'X', 30), InterprocessEvent::OPEN),
                  "InterprocessEvent \"" + std::string(30, 'X') + "\" does not exist.");
    }
    // the last holder took it away
    EXPECT_EQ(errorOf(String(L'x', 30), InterprocessEvent::OPEN),
              "InterprocessEvent \"" + std::string(30, 'x') + "\" does not exist.");
    // A mode outside the named ones succeeds where no such event exists, a case in which OPEN
    // fails; Mode(0) above did so where one exists.
    EXPECT_EQ(errorOf(u"Fresh", InterprocessEvent::Mode(7)), "no error");
}

TEST(InterprocessEvent, AnyNameStaysInsideTheEventFolder) {
    ScopedPrefix prefix;
    // The name "../escape" would land beside the ipc folder if it were used as a path. "%0041"
    // looks like an escaped A, so it must not share a file with the real "A".
    const char16_t* names[] = {u"../escape", u"a/b", u"..", u"Grüße", u"%0041", u"A"};
    // All events stay open together, so that the number of files can be compared with the number
    // of names.
    std::vector<std::unique_ptr<InterprocessEvent>> events;
    for (const char16_t* name : names)
        events.push_back(std::make_unique<InterprocessEvent>(String(name), InterprocessEvent::CREATE));
    // one file each, all in ipc/, none elsewhere in the prefix
    EXPECT_EQ(ipcFiles(prefix).size(), std::size(names));
    for (const auto& entry : std::filesystem::directory_iterator(prefix.path()))
        EXPECT_TRUE(entry.path().filename() == "ipc" || entry.path().filename() == "registry") << entry.path();
    for (const char16_t* name : names)
        EXPECT_EQ(errorOf(String(name), InterprocessEvent::CREATE),
                  "InterprocessEvent " + utf8(String(name).quoted()) + " already exists.");
}

TEST(InterprocessEvent, AutoResetWithinOneProcess) {
    ScopedPrefix prefix;
    InterprocessEvent event(u"Local", InterprocessEvent::CREATE);
    EXPECT_FALSE(event.wait(0));
    event.set();
    event.set(); // an event is signalled or not: no count
    // The first wait takes the signal and resets the event, so the next one finds nothing although
    // set() ran twice.
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.wait(100));
    // The limit is 90 ms for a wait of 100 ms, which leaves room for rounding in the clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    // another handle of the same event sees the same state
    InterprocessEvent other(u"Local", InterprocessEvent::OPEN);
    other.set();
    EXPECT_TRUE(event.wait(0));
}

TEST(InterprocessEvent, ASetReleasesOneWaitingThread) {
    ScopedPrefix prefix;
    InterprocessEvent event(u"Threads", InterprocessEvent::CREATE);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (event.wait({}))
                ++released;
        });
    // Both threads must be waiting before the first set. Two sets that find no waiter merge into
    // one signal, and the second thread would then never return from its wait, nor the test from
    // join().
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(released.load(), 0);
    event.set();
    event.set();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released.load(), 2) << "two sets with two waiters release both";
    // Both signals were used up by the waiters, so none is left over for a later wait.
    EXPECT_FALSE(event.wait(0));
}

TEST(InterprocessEvent, EachSetReleasesOneOfTwoWaitingProcesses) {
    ScopedPrefix prefix;
    InterprocessEvent event(u"Shared", InterprocessEvent::CREATE);
    RunningChild first(platformChild({"event-wait", "Shared"}));
    RunningChild second(platformChild({"event-wait", "Shared"}));
    // The child prints this before it enters its wait, so the line alone does not prove that it is
    // waiting; hence the pause after both lines.
    ASSERT_EQ(first.readLine(10000), std::optional<std::string>("waiting"));
    ASSERT_EQ(second.readLine(10000), std::optional<std::string>("waiting"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // both inside their waits
    // A wait of 0 would itself take a pending signal, so this check is made before the set and not
    // between the set and the release.
    EXPECT_FALSE(event.wait(0));

    event.set();
    // exactly one of them is released
    bool firstReleased = false;
    bool secondReleased = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Either child may be the one released, so both are asked in turn for 20 ms each, and the
    // deadline ends the loop if neither answers.
    while (!firstReleased && !secondReleased && std::chrono::steady_clock::now() < deadline) {
        firstReleased = first.readLine(20) == std::optional<std::string>("released");
        // The second child is read only when the first had no line, so at most one flag becomes
        // true; a second release would show up as a line from the other child below.
        if (!firstReleased)
            secondReleased = second.readLine(20) == std::optional<std::string>("released");
    }
    ASSERT_TRUE(firstReleased || secondReleased);
    RunningChild& other = firstReleased ? second : first;
    EXPECT_FALSE(other.readLine(300).has_value()) << "one set, one waiter";
    EXPECT_FALSE(event.wait(0)) << "the set went to a waiter";

    event.set();
    EXPECT_EQ(other.readLine(10000), std::optional<std::string>("released"));
    EXPECT_EQ(first.finish().exitCode, 0);
    EXPECT_EQ(second.finish().exitCode, 0);
    EXPECT_FALSE(event.wait(0));
}

TEST(InterprocessEvent, OneOfEightRacingCreatesSucceeds) {
    ScopedPrefix prefix;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The common start lies two seconds ahead, in nanoseconds, to give all eight processes time to
    // come up. The seconds are widened before the multiplication, as the product needs 64 bits.
    const int64_t start = (int64_t(now.tv_sec) + 2) * 1000000000 + now.tv_nsec; // all begin together
    std::vector<std::unique_ptr<RunningChild>> children;
    for (int i = 0; i < 8; ++i)
        children.push_back(std::make_unique<RunningChild>(
            platformChild({"event-create", "Race", std::to_string(start), "3000"})));
    int created = 0;
    int refused = 0;
    for (auto& child : children) {
        const ChildResult result = child->finish();
        // Exit code and output must both match, so a child that crashes or fails in another way
        // counts as neither created nor refused.
        if (result.exitCode == 0 && result.out == "created\n")
            ++created;
        else if (result.exitCode == 1 && result.out == "InterprocessEvent \"Race\" already exists.\n")
            ++refused;
        else
            ADD_FAILURE() << result.exitCode << " " << result.out << result.err;
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(refused, 7);
    // finish() has returned for each child by now, so the winner no longer holds the event and its
    // name is free.
    EXPECT_EQ(errorOf(u"Race", InterprocessEvent::OPEN), "InterprocessEvent \"Race\" does not exist.");
}

TEST(InterprocessEvent, AnEventWhoseHoldersWereKilledIsGone) {
    ScopedPrefix prefix;
    RunningChild holder(platformChild({"event-hold", "Held"}));
    ASSERT_EQ(holder.readLine(10000), std::optional<std::string>("holding"));
    EXPECT_EQ(errorOf(u"Held", InterprocessEvent::OPEN), "no error");
    EXPECT_EQ(errorOf(u"Held", InterprocessEvent::CREATE), "InterprocessEvent \"Held\" already exists.");
    // SIGKILL cannot be caught, so the child runs no destructor and leaves its file behind.
    holder.kill(SIGKILL);
    holder.finish();
    EXPECT_FALSE(ipcFiles(prefix).empty()) << "a killed holder cannot remove the file";
    // The file is still there, so its presence alone must not count as a living event.
    EXPECT_EQ(errorOf(u"Held", InterprocessEvent::OPEN), "InterprocessEvent \"Held\" does not exist.");
    // and it can be made again
    InterprocessEvent again(u"Held", InterprocessEvent::CREATE);
    // The event made again over the leftover file starts unsignalled, like a new one.
    EXPECT_FALSE(again.wait(0));
}

TEST(InterprocessEvent, AWaiterKilledWhileWaitingTakesNoSetAway) {
    ScopedPrefix prefix;
    InterprocessEvent event(u"Victim", InterprocessEvent::CREATE);
    RunningChild waiter(platformChild({"event-wait", "Victim"}));
    ASSERT_EQ(waiter.readLine(10000), std::optional<std::string>("waiting"));
    // The child has to be inside its wait when it is killed; killed earlier, it would not yet
    // count as a waiter and the test would show nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    waiter.kill(SIGKILL);
    waiter.finish();
    event.set();
    // If the dead process were still counted as a waiter, the set would be handed to it and this
    // wait would find nothing.
    EXPECT_TRUE(event.wait(0)) << "the set waits for a living waiter";
}
