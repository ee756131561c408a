#pragma once

// Real workloads for the scheduler, shared by its tests and by schedulerchild (which runs them on
// one processor): random task trees with subtasks, follow-ups and every kind of wait, and a long
// chain of follow-ups. Both use counted tasks, so the caller can see that every task was freed.

#include "tests/ostrellib/thread/schedulertesting.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace Ostrel::Test {

// Random trees of tasks up to budget tasks in all. Each body notes its run, submits up to three
// subtasks at random priorities, then waits for all of them, for each, for each with a short
// time-out, or not at all, and may return a follow-up. Roots come from the calling thread, a few
// dozen at a time, so that waits nested on a worker stay shallow.
class TreeWorkload {
public:
    TreeWorkload(Scheduler& scheduler, int64_t budget)
        : m_scheduler(scheduler), m_budget(budget), m_runs(new std::atomic<uint8_t>[size_t(budget)]) {
        for (int64_t i = 0; i < budget; ++i)
            m_runs[size_t(i)].store(0, std::memory_order_relaxed);
    }

    // Runs the whole budget; answers whether every task ran exactly once.
    bool run(uint32_t seed) {
        std::mt19937 random(seed);
        std::deque<SharedPtr<Task>> roots;
        for (;;) {
            SharedPtr<Task> root = make(0, random());
            if (!root)
                break;
            m_scheduler.submit(root, TaskPriority(random() % 5));
            roots.push_back(std::move(root));
            if (roots.size() >= 32) {
                roots.front()->wait();
                roots.pop_front();
            }
        }
        for (const SharedPtr<Task>& root : roots)
            root->wait();
        roots.clear();
        bool once = true;
        for (int64_t i = 0; i < m_budget; ++i)
            once = once && m_runs[size_t(i)].load() == 1;
        return once;
    }

private:
    static constexpr int kMaxDepth = 6;

    class Node : public CountedTask {
    public:
        Node(TreeWorkload& workload, int64_t serial, int depth, uint32_t seed)
            : m_workload(workload), m_serial(serial), m_depth(depth), m_seed(seed) {}

        SharedPtr<Task> run() override {
            m_workload.m_runs[size_t(m_serial)].fetch_add(1, std::memory_order_relaxed);
            std::mt19937 random(m_seed);
            const int count = m_depth < kMaxDepth ? int(random() % 4) : 0;
            std::vector<SharedPtr<Task>> subtasks;
            for (int i = 0; i < count; ++i) {
                SharedPtr<Task> subtask = m_workload.make(m_depth + 1, random());
                if (!subtask)
                    break;
                m_workload.m_scheduler.submit(subtask, TaskPriority(random() % 5));
                subtasks.push_back(std::move(subtask));
            }
            switch (random() % 4) {
            case 0:
                waitForAllSubtasks();
                break;
            case 1:
                for (const SharedPtr<Task>& subtask : subtasks)
                    subtask->wait();
                break;
            case 2:
                for (const SharedPtr<Task>& subtask : subtasks)
                    subtask->waitFor(1);
                break;
            default:
                break; // the subtasks finish this task later
            }
            if (random() % 4 == 0)
                return m_workload.make(m_depth + 1, random());
            return nullptr;
        }

    private:
        TreeWorkload& m_workload;
        int64_t m_serial;
        int m_depth;
        uint32_t m_seed;
    };

    SharedPtr<Task> make(int depth, uint32_t seed) {
        const int64_t serial = m_next.fetch_add(1, std::memory_order_relaxed);
        if (serial >= m_budget)
            return nullptr;
        return makeShared<Node>(*this, serial, depth, seed);
    }

    Scheduler& m_scheduler;
    const int64_t m_budget;
    std::atomic<int64_t> m_next{0};
    std::unique_ptr<std::atomic<uint8_t>[]> m_runs;
};

// A task that returns length follow-ups, one after the other; the last one counts them.
class ChainTask : public CountedTask {
public:
    ChainTask(int64_t remaining, std::atomic<int64_t>& ran) : m_remaining(remaining), m_ran(ran) {}
    SharedPtr<Task> run() override {
        m_ran.fetch_add(1, std::memory_order_relaxed);
        if (m_remaining == 0)
            return nullptr;
        return makeShared<ChainTask>(m_remaining - 1, m_ran);
    }

private:
    int64_t m_remaining;
    std::atomic<int64_t>& m_ran;
};

// Sizes that keep the sanitizer builds quick.
#if defined(__SANITIZE_THREAD__)
inline constexpr int64_t kTreeTasks = 50000;
inline constexpr int64_t kChainLength = 100000;
#else
inline constexpr int64_t kTreeTasks = 1000000;
inline constexpr int64_t kChainLength = 1000000;
#endif

} // namespace Ostrel::Test
