// SPDX-License-Identifier: MIT
// Hidden windows, SendMessageW and the clipboard viewer chain, with members that
// keep the window after them and pass notices on as a viewer's procedure does.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Application.h"
#include "Errors.h"
#include "Messages.h"

using namespace tessmaru;

namespace {

using Log = std::vector<std::string>;

// A chain member made of one hidden window. It keeps the handle of its successor itself, so the
// order of the chain lives in the viewers' next_ fields, while the system knows the head. The
// window's procedure captures this, which is why copying is deleted.
class Viewer {
public:
    Viewer(std::string name, Log& log)
        : name_(std::move(name)), log_(log), self_(AllocateHWnd([this](TMessage& m) { proc(m); }))
    {
    }
    ~Viewer()
    {
        // Leaving comes first, while the window can still be named to the others; otherwise the
        // member before it would keep a dead handle and notices would stop there. If the test has
        // destroyed the window already, both calls do no harm.
        leave();
        DeallocateHWnd(self_);
    }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    void join()
    {
        // The WM_DRAWCLIPBOARD notice arrives inside this call, before next_ is assigned. proc
        // then still sees a null successor, so the notice is not passed on to the older members.
        next_ = SetClipboardViewer(self_);
        joined_ = true;
    }
    void leave()
    {
        // joined_ makes a second call do nothing, so a test can call leave() and the destructor
        // can call it again.
        if (joined_) ChangeClipboardChain(self_, next_);
        joined_ = false;
    }
    HWND handle() const { return self_; }
    HWND next() const { return next_; }
    bool passOn = true;

private:
    void proc(TMessage& m)
    {
        if (m.Msg == WM_DRAWCLIPBOARD) {
            log_.push_back(name_);
            // The name is logged before passing on, so the log reads from head to tail. At the
            // tail next_ is null, and SendMessageW to null just returns 0.
            if (passOn) SendMessageW(next_, m.Msg, m.WParam, m.LParam);
        } else if (m.Msg == WM_CHANGECBCHAIN) {
            log_.push_back(name_ + ":change");
            // WParam is the window that leaves and LParam its successor. The member just before it
            // takes over the successor and stops the message; the others pass it on until that
            // member is reached.
            if (reinterpret_cast<HWND>(m.WParam) == next_) next_ = reinterpret_cast<HWND>(m.LParam);
            else if (next_) SendMessageW(next_, m.Msg, m.WParam, m.LParam);
        } else {
            m.Result = DefWindowProcW(self_, m.Msg, m.WParam, m.LParam);
        }
    }

    std::string name_;
    Log& log_;
    HWND self_;
    HWND next_ = nullptr;
    bool joined_ = false;
};

class MessagesTest : public ::testing::Test {
protected:
    // The chain belongs to the whole process, not to the fixture, so a member left by an earlier
    // test would change who hears notices in this one.
    void SetUp() override { ASSERT_EQ(GetClipboardViewer(), nullptr) << "a test left the chain in use"; }
    void TearDown() override
    {
        viewers.clear();
        EXPECT_EQ(GetClipboardViewer(), nullptr);
    }
    // Joined in the order given, so the last one is the head.
    void chain(std::initializer_list<const char*> names)
    {
        // For A, B, C the links become C to B to A to null, and viewer(2) is the head.
        for (const char* n : names) {
            viewers.push_back(std::make_unique<Viewer>(n, log));
            viewers.back()->join();
        }
        // Each join has logged a notice; dropping them lets a test compare the log with its own
        // messages alone.
        log.clear();
    }
    Viewer& viewer(std::size_t i) { return *viewers[i]; }

    // The viewers hold references to this log, so it is declared before them and destroyed after
    // them.
    Log log;
    std::vector<std::unique_ptr<Viewer>> viewers;
};

TEST_F(MessagesTest, SendMessageReachesLiveWindowsOnly)
{
    std::vector<TMessage> seen;
    const HWND w = AllocateHWnd([&](TMessage& m) {
        seen.push_back(m);
        m.Result = 42;
    });
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(SendMessageW(w, 0x1234, 7, -8), 42);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Msg, 0x1234u);
    EXPECT_EQ(seen[0].WParam, 7u);
    EXPECT_EQ(seen[0].LParam, -8);
    EXPECT_EQ(seen[0].Result, 0) << "a message starts with result 0";

    DeallocateHWnd(w);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(SendMessageW(w, 0x1234, 0, 0), 0);
    EXPECT_EQ(SendMessageW(nullptr, 0x1234, 0, 0), 0);
    EXPECT_EQ(seen.size(), 1u);
    DeallocateHWnd(w); // twice: nothing

    const HWND again = AllocateHWnd([](TMessage&) {});
    // With a reused handle, a message meant for the old window would reach an unrelated new one.
    EXPECT_NE(again, w) << "a destroyed window's handle is not given out again";
    EXPECT_EQ(DefWindowProcW(again, 0x1234, 1, 2), 0);
    DeallocateHWnd(again);
}

TEST_F(MessagesTest, WindowMayDestroyItselfWhileHandlingAMessage)
{
    // The procedure needs the handle that AllocateHWnd has yet to return, so it captures w by
    // reference and reads it when a message comes.
    HWND w = nullptr;
    int calls = 0;
    w = AllocateHWnd([&](TMessage& m) {
        ++calls;
        DeallocateHWnd(w);
        m.Result = 5;
    });
    // The result is written after the window is gone, so the running procedure must stay alive
    // until it returns, and its answer must still reach the sender. The second send finds no
    // window and gets 0.
    EXPECT_EQ(SendMessageW(w, 1, 0, 0), 5);
    EXPECT_EQ(SendMessageW(w, 1, 0, 0), 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(MessagesTest, ExceptionsOfAProcedureReachTheSender)
{
    const HWND w = AllocateHWnd([](TMessage&) { throw Exception("boom"); });
    EXPECT_THROW(SendMessageW(w, 1, 0, 0), Exception);
    DeallocateHWnd(w);
}

TEST_F(MessagesTest, JoiningSendsTheNewMemberOneNoticeAndReturnsTheOldHead)
{
    Log joins;
    auto a = std::make_unique<Viewer>("A", joins);
    a->join();
    EXPECT_EQ(joins, Log{"A"});
    EXPECT_EQ(a->next(), nullptr);
    auto b = std::make_unique<Viewer>("B", joins);
    b->join();
    EXPECT_EQ(joins, (Log{"A", "B"})) << "the notice on joining goes to the new member only";
    // B stores the old head as its successor, which is how later notices get from B to A.
    EXPECT_EQ(b->next(), a->handle());
    EXPECT_EQ(GetClipboardViewer(), b->handle());
    b.reset();
    a.reset();
}

TEST_F(MessagesTest, JoiningWithoutAWindowChangesNothing)
{
    chain({"A"});
    EXPECT_EQ(SetClipboardViewer(nullptr), nullptr);
    const HWND gone = AllocateHWnd([](TMessage&) {});
    DeallocateHWnd(gone);
    // A destroyed window is refused like a null one: the result is null and not the old head A,
    // and A gets no notice.
    EXPECT_EQ(SetClipboardViewer(gone), nullptr);
    EXPECT_EQ(GetClipboardViewer(), viewer(0).handle());
    EXPECT_TRUE(log.empty());
}

TEST_F(MessagesTest, ChangeGoesToTheHeadAndDownTheChain)
{
    chain({"A", "B", "C"});
    NotifyClipboardChanged();
    EXPECT_EQ(log, (Log{"C", "B", "A"}));
}

TEST_F(MessagesTest, MemberThatDoesNotPassOnStopsTheChain)
{
    chain({"A", "B", "C"});
    // Index 1 is B, in the middle. It logs the notice itself and then keeps it, so A hears
    // nothing.
    viewer(1).passOn = false;
    NotifyClipboardChanged();
    EXPECT_EQ(log, (Log{"C", "B"}));
}

TEST_F(MessagesTest, NoticeWithoutAChainReachesNobody)
{
    NotifyClipboardChanged();
    EXPECT_EQ(GetClipboardViewer(), nullptr);
}

// Who leaves, the WM_CHANGECBCHAIN messages it causes, and who hears the next
// change: chain A <- B <- C, C the head.
TEST_F(MessagesTest, LeavingTheChain)
{
    struct Case {
        std::size_t leaving;
        Log changes;
        Log afterwards;
    };
    const Case cases[] = {
        {2, {}, {"B", "A"}},                       // the head: the system takes the next as head
        {1, {"C:change"}, {"C", "A"}},             // the middle: C follows B, so C takes A
        {0, {"C:change", "B:change"}, {"C", "B"}}, // the tail: passed on to B, which follows nothing now
    };
    for (const auto& c : cases) {
        chain({"A", "B", "C"});
        // leave() also clears joined_, so viewers.clear() below does not take this member out a
        // second time.
        viewer(c.leaving).leave();
        EXPECT_EQ(log, c.changes) << "leaving " << c.leaving;
        log.clear();
        NotifyClipboardChanged();
        EXPECT_EQ(log, c.afterwards) << "leaving " << c.leaving;
        // Each round must end with an empty chain, because the next one builds its own A, B, C.
        viewers.clear();
        ASSERT_EQ(GetClipboardViewer(), nullptr);
    }
}

TEST_F(MessagesTest, ChangeClipboardChainReportsTheHeadsAnswer)
{
    EXPECT_FALSE(ChangeClipboardChain(nullptr, nullptr)) << "an empty chain";
    LRESULT answer = 0;
    const HWND head = AllocateHWnd([&](TMessage& m) { m.Result = answer; });
    SetClipboardViewer(head);
    // This window never joined, so the request goes to the head, whose Result decides the answer:
    // 0 gives false, 1 gives true.
    const HWND other = AllocateHWnd([](TMessage&) {});
    EXPECT_FALSE(ChangeClipboardChain(other, nullptr));
    answer = 1;
    EXPECT_TRUE(ChangeClipboardChain(other, nullptr));
    // Here the head itself leaves and names no successor, so the chain ends up empty.
    EXPECT_TRUE(ChangeClipboardChain(head, nullptr));
    EXPECT_EQ(GetClipboardViewer(), nullptr);
    DeallocateHWnd(other);
    DeallocateHWnd(head);
}

TEST_F(MessagesTest, DestroyedHeadLeavesTheChainHeadless)
{
    chain({"A", "B"});
    // B goes without leaving. Only B knew that A follows it, so A cannot be made head and no
    // longer hears notices, although its joined_ is still true.
    DeallocateHWnd(viewer(1).handle());
    EXPECT_EQ(GetClipboardViewer(), nullptr);
    NotifyClipboardChanged();
    EXPECT_TRUE(log.empty());
    viewer(0).leave();
}

TEST_F(MessagesTest, FailingViewerGoesToTheExceptionReportNotToTheNotifier)
{
    std::vector<std::string> reports;
    SetExceptionReport([&](const std::string& message) { reports.push_back(message); });
    const HWND w = AllocateHWnd([](TMessage& m) {
        if (m.Msg == WM_DRAWCLIPBOARD) throw Exception("viewer failed");
    });
    try {
        // The exception passes through to the caller here, yet the window has already become the
        // head, as the report after the next notification shows.
        SetClipboardViewer(w);
    } catch (const Exception&) {
        // its own notice on joining reaches it through its own call
    }
    // Whatever joining may have reported is dropped, so the comparison below counts the
    // notification alone.
    reports.clear();
    EXPECT_NO_THROW(NotifyClipboardChanged());
    EXPECT_EQ(reports, std::vector<std::string>{"viewer failed"});
    ChangeClipboardChain(w, nullptr);
    DeallocateHWnd(w);
    // The report function captures the local vector by reference and would outlive it if it stayed
    // installed.
    SetExceptionReport(nullptr);
}

} // namespace

// Every component owns a window, and a tool makes components on several threads:
// windows made, sent to and destroyed on many threads at once each get their own
// messages, and handles stay unique.
TEST_F(MessagesTest, WindowsOfManyThreadsAtOnceKeepTheirOwnMessages)
{
    constexpr int threads = 8, rounds = 3000;
    // Each thread writes to its own element of these two vectors, which are sized before the
    // threads start, so no lock is needed. Failures are counted and checked after the threads have
    // ended.
    std::vector<std::vector<std::uintptr_t>> handles(threads);
    std::vector<int> wrong(threads, 0);
    {
        // A jthread joins when destroyed, so the end of this block waits for all workers before
        // the results are read.
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < rounds; ++i) {
                    int got = 0;
                    const HWND w = AllocateHWnd([&got](TMessage& m) {
                        got += static_cast<int>(m.WParam);
                        m.Result = 1;
                    });
                    handles[t].push_back(reinterpret_cast<std::uintptr_t>(w));
                    // The thread sends its own number plus one, and got adds up what arrives: a
                    // lost, doubled or misdirected message makes the sum differ from t + 1.
                    const bool sent = IsWindow(w) && SendMessageW(w, 0x0400, static_cast<WPARAM>(t + 1), 0) == 1;
                    DeallocateHWnd(w);
                    if (!sent || got != t + 1 || IsWindow(w) || GetClipboardViewer() != nullptr) ++wrong[t];
                }
            });
    }
    std::vector<std::uintptr_t> all;
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        all.insert(all.end(), handles[t].begin(), handles[t].end());
    }
    // Sorting puts equal handles side by side, where adjacent_find sees them. The list covers all
    // 8 x 3000 = 24000 windows, so reuse after destruction counts as a duplicate too.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a handle was given out twice";
}
