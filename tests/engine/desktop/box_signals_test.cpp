#include "engine/desktop/box_signals.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace box_signals_test {
namespace {

using namespace std::chrono_literals;
using cx_eng::BoxSignalGuard;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM};

std::atomic<int> g_handledCount{0};

void countSignal(int) {
    g_handledCount.fetch_add(1);
}

// Sets the signal's disposition for the test and puts the old one back.
class Disposition {
  public:
    Disposition(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &saved_);
    }
    ~Disposition() { sigaction(signal_, &saved_, nullptr); }
    Disposition(const Disposition &) = delete;
    Disposition &operator=(const Disposition &) = delete;

  private:
    int signal_;
    struct sigaction saved_ {};
};

// A stand-in for the process that shows a box: it waits until it is ended,
// half a minute at most, so a failing test leaves nothing behind.
pid_t startBox() {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(30);
        for (;;) {
            pause();
        }
    }
    return pid;
}

// Whether the box's process ended (and was reaped) within the time given;
// one that did not is ended here.
bool boxEndsWithin(pid_t box, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (waitpid(box, nullptr, WNOHANG) == box) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            kill(box, SIGKILL);
            waitpid(box, nullptr, 0);
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// The program's own handler (SDL's, in a run) gets the signal once the box
// is gone, and has the signal to itself again after the guard.
TEST(BoxSignalGuard, SignalEndsTheBoxThenReachesTheProgramsHandler) {
    for (int signal : kEndingSignals) {
        SCOPED_TRACE(strsignal(signal));
        Disposition own(signal, countSignal);
        g_handledCount = 0;
        {
            BoxSignalGuard guard;
            const pid_t box = startBox();
            ASSERT_GT(box, 0);
            kill(getpid(), signal);
            EXPECT_TRUE(boxEndsWithin(box, 10s));
            EXPECT_EQ(g_handledCount, 0) << "handed on before the box was gone";
        }
        EXPECT_EQ(g_handledCount, 1);
        raise(signal);
        EXPECT_EQ(g_handledCount, 2);
    }
}

// SDL tries another way of showing a box when one fails, and a signal may
// come before the box's process is there: a box that shows up after the
// signal is ended too.
TEST(BoxSignalGuard, BoxShownAfterTheSignalIsEndedToo) {
    for (int signal : kEndingSignals) {
        SCOPED_TRACE(strsignal(signal));
        Disposition own(signal, countSignal);
        g_handledCount = 0;
        {
            BoxSignalGuard guard;
            const pid_t first = startBox();
            ASSERT_GT(first, 0);
            kill(getpid(), signal);
            EXPECT_TRUE(boxEndsWithin(first, 10s));
            const pid_t second = startBox();
            ASSERT_GT(second, 0);
            EXPECT_TRUE(boxEndsWithin(second, 10s));
        }
        EXPECT_EQ(g_handledCount, 1);
    }
}

// With no handler of the program's, the signal is not swallowed: once the
// box is gone it ends the program as it would have without a box.
TEST(BoxSignalGuardDeathTest, WithoutAHandlerTheSignalEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : kEndingSignals) {
        SCOPED_TRACE(strsignal(signal));
        EXPECT_EXIT(
            {
                Disposition none(signal, SIG_DFL);
                BoxSignalGuard guard;
                const pid_t box = startBox();
                kill(getpid(), signal);
                if (!boxEndsWithin(box, 10s)) {
                    _exit(3);
                }
            },
            testing::KilledBySignal(signal), "");
    }
}

// A program started with the signal ignored (in the background) keeps
// ignoring it: the box stays up, and the signal stays ignored afterwards.
TEST(BoxSignalGuard, IgnoredSignalLeavesTheBoxAndStaysIgnored) {
    for (int signal : kEndingSignals) {
        SCOPED_TRACE(strsignal(signal));
        Disposition ignored(signal, SIG_IGN);
        pid_t box = 0;
        {
            BoxSignalGuard guard;
            box = startBox();
            ASSERT_GT(box, 0);
            kill(getpid(), signal);
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(waitpid(box, nullptr, WNOHANG), 0) << "the box was ended";
        }
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
        kill(box, SIGKILL);
        waitpid(box, nullptr, 0);
    }
}

} // namespace
} // namespace box_signals_test
