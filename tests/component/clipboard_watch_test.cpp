// SPDX-License-Identifier: MIT
// Following the clipboard through the viewer chain, and pasting on demand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "Bitmap.h"
#include "Clipboard.h"
#include "Errors.h"
#include "Messages.h"
#include "QRCode.h"

using namespace tessmaru;

namespace {

struct Probe : TQRCode {
    using TQRCode::FNextWindowHandle;
    using TQRCode::FRegistered;
    using TQRCode::FSkip;
    using TQRCode::FWindowHandle;
};

// A fresh in-memory clipboard, an empty chain and a captured exception report.
struct Watch : ::testing::Test {
    TMemoryClipboard clipboard;
    TClipboard* previous = nullptr;
    std::vector<std::string> reports;
    void SetUp() override
    {
        previous = SetClipboard(&clipboard);
        SetExceptionReport([this](const std::string& m) { reports.push_back(m); });
    }
    void TearDown() override
    {
        SetExceptionReport({});
        SetClipboard(previous);
    }
};

// The four code events as "name:watch".
std::vector<std::string>& record(TQRCode& q, std::vector<std::string>& log)
{
    auto add = [&log](const char* name) {
        return [&log, name](TQRCode&, bool watch) { log.push_back(std::string(name) + (watch ? ":w" : ":-")); };
    };
    q.OnChangeCode = add("change");
    q.OnPaintSymbol = add("paint");
    q.OnPaintedSymbol = add("painted");
    q.OnChangedCode = add("changed");
    return log;
}

} // namespace

TEST_F(Watch, JoiningSkipsTheFirstNoticeAndFollowsCopies)
{
    Probe q;
    q.SetCode("start");
    std::vector<std::string> log;
    record(q, log);
    q.SetClipWatch(true);
    EXPECT_TRUE(q.FRegistered);
    EXPECT_EQ(GetClipboardViewer(), q.FWindowHandle);
    EXPECT_EQ(q.Code(), "start"); // the notice sent on joining was swallowed
    EXPECT_FALSE(q.FSkip);
    EXPECT_TRUE(log.empty());

    clipboard.SetAsText("abc");
    EXPECT_EQ(q.Code(), "abc");
    EXPECT_EQ(log, (std::vector<std::string>{"change:w", "paint:w", "painted:w", "changed:w"}));

    log.clear();
    q.SetCode("x");
    EXPECT_EQ(log, (std::vector<std::string>{"change:-", "paint:-", "painted:-", "changed:-"}));

    // A picture without text: OnClipChange fires, Code stays.
    int notices = 0;
    q.SetOnClipChange([&](TQRCode& self) {
        ++notices;
        static_cast<Probe&>(self).PasteFromClipboard();
    });
    clipboard.Assign(TBitmap(3, 3));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(q.Code(), "x");
}

TEST_F(Watch, LeavingAndRejoining)
{
    Probe q;
    q.SetClipWatch(true);
    q.SetClipWatch(true); // a second write changes nothing in the chain
    EXPECT_FALSE(q.FSkip);
    EXPECT_EQ(GetClipboardViewer(), q.FWindowHandle);

    q.SetOnClipChange(nullptr); // no handler: out of the chain
    EXPECT_FALSE(q.FRegistered);
    EXPECT_EQ(GetClipboardViewer(), nullptr);
    clipboard.SetAsText("ignored");
    EXPECT_NE(q.Code(), "ignored");

    q.SetOnClipChange([](TQRCode& self) { static_cast<Probe&>(self).PasteFromClipboard(); });
    EXPECT_TRUE(q.FRegistered);
    // FSkip kept its false from the second write, so the joining notice pastes.
    EXPECT_EQ(q.Code(), "ignored");
    clipboard.SetAsText("again");
    EXPECT_EQ(q.Code(), "again");

    q.SetClipWatch(false);
    EXPECT_FALSE(q.FRegistered);
    clipboard.SetAsText("not followed");
    EXPECT_EQ(q.Code(), "again");
}

TEST_F(Watch, ChainOfTwoComponentsAndChainChanges)
{
    Probe first, second;
    first.SetClipWatch(true);
    second.SetClipWatch(true); // head of the chain; first follows it
    EXPECT_EQ(second.FNextWindowHandle, first.FWindowHandle);
    clipboard.SetAsText("both");
    EXPECT_EQ(first.Code(), "both");
    EXPECT_EQ(second.Code(), "both");

    // WM_CHANGECBCHAIN naming another window is passed on unchanged; naming the next
    // window replaces it by lParam and goes no further.
    HWND other = AllocateHWnd([](TMessage&) {});
    std::vector<std::pair<WPARAM, LPARAM>> seen;
    HWND spy = AllocateHWnd([&](TMessage& m) {
        if (m.Msg == WM_CHANGECBCHAIN) seen.emplace_back(m.WParam, m.LParam);
    });
    first.FNextWindowHandle = spy;
    SendMessageW(second.FWindowHandle, WM_CHANGECBCHAIN, ToWParam(other), ToLParam(nullptr));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, ToWParam(other));
    SendMessageW(first.FWindowHandle, WM_CHANGECBCHAIN, ToWParam(spy), ToLParam(other));
    EXPECT_EQ(first.FNextWindowHandle, other);
    EXPECT_EQ(seen.size(), 1u);
    first.FNextWindowHandle = nullptr;
    DeallocateHWnd(spy);
    DeallocateHWnd(other);
}

TEST_F(Watch, DestroyedWatcherLeavesTheChainFirst)
{
    Probe last;
    last.SetClipWatch(true);
    auto middle = std::make_unique<Probe>();
    middle->SetClipWatch(true);
    Probe head;
    head.SetClipWatch(true);
    EXPECT_EQ(head.FNextWindowHandle, middle->FWindowHandle);
    middle.reset(); // leaves the chain, then its window goes
    EXPECT_EQ(head.FNextWindowHandle, last.FWindowHandle);
    clipboard.SetAsText("still here");
    EXPECT_EQ(head.Code(), "still here");
    EXPECT_EQ(last.Code(), "still here");
    EXPECT_TRUE(reports.empty());
}

TEST_F(Watch, ExceptionsGoToTheReportNotOutOfTheWindow)
{
    Probe q;
    q.SetClipWatch(true);
    q.OnChangedCode = [](TQRCode&, bool) { throw Exception("handler failed"); };
    EXPECT_NO_THROW(clipboard.SetAsText("boom"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "handler failed");
    EXPECT_EQ(q.Code(), "boom");

    // The watch flag is back to false after the failure.
    bool watched = true;
    q.OnChangedCode = nullptr;
    q.OnChangeCode = [&](TQRCode&, bool w) { watched = w; };
    q.SetCode("by program");
    EXPECT_FALSE(watched);
}

TEST_F(Watch, PasteOnDemand)
{
    Probe q;
    std::vector<std::string> log;
    record(q, log);
    clipboard.SetAsText("\x82\xa0 pasted");
    q.PasteFromClipboard();
    EXPECT_EQ(q.Code(), "\x82\xa0 pasted");
    EXPECT_EQ(log.front(), "change:-");
    log.clear();
    clipboard.Clear();
    q.PasteFromClipboard();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(q.Code(), "\x82\xa0 pasted");
}
