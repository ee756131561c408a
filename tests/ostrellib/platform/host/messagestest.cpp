// Window classes, windows and thread queues of the host layer, with the queue's eventfd read back
// by poll as a widget library's loop would watch it.

#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/messages.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Ostrel::Host;

namespace {

// The variable holds its own address, which gives a unique non-null instance without loading a
// real module.
const void* const kInstance = &kInstance;

// The arguments of one call of recordingProcedure, kept in the order of the calls.
struct Seen {
    MessageWindow window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
// One list per thread: a message dispatched on another thread would not show up in the list the
// test reads.
thread_local std::vector<Seen> t_seen;

// Returns the message number plus one, so a test can tell that dispatchMessage hands the result
// through: 0x9000 gives 0x9001. Message 0x8666 throws before anything is recorded.
intptr_t recordingProcedure(MessageWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == 0x8666)
        throw std::runtime_error("thrown by the procedure");
    t_seen.push_back({window, message, wParam, lParam});
    return intptr_t(message) + 1;
}

// The timeout of 0 makes poll answer at once. POLLIN is checked as well, because poll also returns
// 1 when it has just an error or hang-up to report.
bool readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN);
}

// A registered class for one test, unregistered afterwards.
class HostMessagesTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running without its class.
    void SetUp() override { ASSERT_TRUE(registerWindowClass(m_class, kInstance, recordingProcedure)); }
    // The order matters: the queue is drained, then the windows go, and the class comes last,
    // because unregistering fails with 1412 while a window of it exists. Windows that a test has
    // already destroyed are tried again, and that result is ignored.
    void TearDown() override {
        QueuedMessage drop;
        while (peekMessage(drop, true)) {
        }
        for (MessageWindow window : m_windows)
            destroyWindow(window);
        EXPECT_TRUE(unregisterWindowClass(m_class, kInstance));
        t_seen.clear();
    }
    // Creates a window and remembers it for TearDown. The handle is not checked here; it is 0 if
    // creation failed.
    MessageWindow window() {
        const MessageWindow made = createWindow(m_class, kInstance);
        m_windows.push_back(made);
        return made;
    }

    std::string m_class = "HostMessagesTestClass";
    std::vector<MessageWindow> m_windows;
};

} // namespace

TEST_F(HostMessagesTest, ClassesAreKnownByNameWithoutCaseAndInstance) {
    // The name differs from m_class in case alone, so it counts as the same class and gives 1410.
    EXPECT_FALSE(registerWindowClass("hostmessagestestCLASS", kInstance, recordingProcedure));
    EXPECT_EQ(lastError(), 1410u);
    // Another module may use the name.
    const void* const other = &other;
    ASSERT_TRUE(registerWindowClass(m_class, other, recordingProcedure));
    EXPECT_TRUE(unregisterWindowClass(m_class, other));

    EXPECT_EQ(createWindow("NoSuchClass", kInstance), 0u);
    EXPECT_EQ(lastError(), 1407u);
    // The class of this instance was unregistered a few lines up, and the one registered under
    // kInstance does not stand in for it.
    EXPECT_EQ(createWindow(m_class, other), 0u);
    EXPECT_FALSE(registerWindowClass("", kInstance, recordingProcedure));
    EXPECT_FALSE(unregisterWindowClass("NoSuchClass", kInstance));
    EXPECT_EQ(lastError(), 1411u);

    const MessageWindow made = window();
    ASSERT_NE(made, 0u);
    // The window made just before is still alive, which is what blocks the call.
    EXPECT_FALSE(unregisterWindowClass(m_class, kInstance));
    EXPECT_EQ(lastError(), 1412u);
}

TEST_F(HostMessagesTest, QueueIsReadableExactlyWhileMessagesWait) {
    const MessageWindow first = window();
    const MessageWindow second = window();
    const int fd = messageQueueEventFd();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(readable(fd));

    // Both windows belong to this thread, so their messages share one queue and one descriptor.
    ASSERT_TRUE(postMessage(first, 0x9000, 1, -1));
    ASSERT_TRUE(postMessage(second, 0x9001, 2, -2));
    EXPECT_TRUE(readable(fd));

    QueuedMessage message;
    // Passing false looks at the oldest message and leaves it in the queue, so the next peek finds
    // it again.
    ASSERT_TRUE(peekMessage(message, false));
    EXPECT_EQ(message.message, 0x9000u);
    ASSERT_TRUE(peekMessage(message, true)); // the same one, now taken
    EXPECT_EQ(message.message, 0x9000u);
    // One of the two messages has been taken and the other still waits, so the descriptor must
    // stay readable.
    EXPECT_TRUE(readable(fd));
    EXPECT_EQ(dispatchMessage(message), 0x9001);

    ASSERT_TRUE(peekMessage(message, true));
    // Taking the last message resets the descriptor; its dispatch, one line further down, plays no
    // part in that.
    EXPECT_FALSE(readable(fd));
    EXPECT_EQ(dispatchMessage(message), 0x9002);
    EXPECT_FALSE(peekMessage(message, true));

    ASSERT_EQ(t_seen.size(), 2u);
    EXPECT_EQ(t_seen[0].window, first);
    EXPECT_EQ(t_seen[0].wParam, 1u);
    EXPECT_EQ(t_seen[0].lParam, -1);
    EXPECT_EQ(t_seen[1].window, second);
    EXPECT_EQ(t_seen[1].message, 0x9001u);
}

TEST_F(HostMessagesTest, PostsFailToDestroyedWindowsAndFullQueues) {
    const MessageWindow doomed = window();
    const MessageWindow kept = window();
    ASSERT_TRUE(postMessage(doomed, 0x9000, 0, 0));
    ASSERT_TRUE(postMessage(kept, 0x9001, 0, 0));
    ASSERT_TRUE(destroyWindow(doomed));
    EXPECT_FALSE(isWindow(doomed));
    EXPECT_FALSE(postMessage(doomed, 0x9000, 0, 0));
    EXPECT_EQ(lastError(), 1400u);
    EXPECT_FALSE(destroyWindow(doomed));
    EXPECT_EQ(lastError(), 1400u);
    // Its message went with it.
    QueuedMessage message;
    ASSERT_TRUE(peekMessage(message, true));
    EXPECT_EQ(message.window, kept);
    EXPECT_FALSE(peekMessage(message, false));

    // The queue is empty at this point, so exactly kMessageQueueLimit posts fit and the one after
    // them fails with 1816.
    for (size_t i = 0; i < kMessageQueueLimit; ++i)
        ASSERT_TRUE(postMessage(kept, 0x9002, i, 0)) << i;
    EXPECT_FALSE(postMessage(kept, 0x9003, 0, 0));
    EXPECT_EQ(lastError(), 1816u);
    // Taking the oldest message, the one posted with wParam 0, frees the single place that the
    // next post needs.
    ASSERT_TRUE(peekMessage(message, true));
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_TRUE(postMessage(kept, 0x9003, 0, 0));
}

TEST_F(HostMessagesTest, WindowsAndQueueEndWithTheirThread) {
    MessageWindow foreign = 0;
    int foreignFd = -1;
    bool ownDestroyRefused = false;
    // The thread fills these variables by reference, and they are read after the join, so no lock
    // is needed.
    std::thread owner([&] {
        foreign = createWindow(m_class, kInstance);
        foreignFd = messageQueueEventFd();
        postMessage(foreign, 0x9000, 0, 0);
        // Posted from elsewhere, it waits in this thread's queue, not the poster's.
        std::thread([&] { postMessage(foreign, 0x9001, 0, 0); }).join();
        QueuedMessage message;
        // True when the owner finds no message, or finds one other than its own first post. The
        // inner thread was joined before, so both posts are waiting by now.
        ownDestroyRefused = !peekMessage(message, false) || message.message != 0x9000;
    });
    owner.join();
    EXPECT_FALSE(ownDestroyRefused);
    ASSERT_NE(foreign, 0u);
    // The owner never destroyed its window: the end of the thread did.
    EXPECT_FALSE(isWindow(foreign));
    EXPECT_FALSE(postMessage(foreign, 0x9000, 0, 0));
    EXPECT_EQ(lastError(), 1400u);
    // Nothing of it reached this thread, and the class has no windows left.
    QueuedMessage message;
    EXPECT_FALSE(peekMessage(message, false));
    EXPECT_GE(foreignFd, 0);

    // Only the owner destroys a window.
    const MessageWindow mine = window();
    // Starts as true, so the check below passes only if the other thread really stored a refusal.
    bool destroyed = true;
    unsigned long error = 0;
    std::thread([&] {
        destroyed = destroyWindow(mine);
        // Read on the thread that made the failing call, before that thread ends.
        error = lastError();
    }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, 5u);
    EXPECT_TRUE(isWindow(mine));
}

TEST_F(HostMessagesTest, AnExceptionOfTheProcedureLeavesDispatch) {
    const MessageWindow made = window();
    ASSERT_TRUE(postMessage(made, 0x8666, 0, 0));
    QueuedMessage message;
    ASSERT_TRUE(peekMessage(message, true));
    EXPECT_THROW(dispatchMessage(message), std::runtime_error);
    EXPECT_EQ(defaultWindowProcedure(made, 0x10, 0, 0), 0);
}
