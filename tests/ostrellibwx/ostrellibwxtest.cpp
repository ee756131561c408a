#include "ostrellibwx/ostrellibwx.h"

#include "ostrellib/common/exception.h"

#include "tests/support/ostrelmatchers.h"
#include "tests/support/scopedenv.h"
#include "tests/support/virtualscreen.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/socket.h>

// GTK's libraries keep caches of their own at exit; tests/lsan.supp names them.
extern "C" const char* __lsan_default_options() { return "suppressions=" OSTREL_LSAN_SUPPRESSIONS; }

using namespace Ostrel;
using Ostrel::Test::ScopedEnv;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(LibWx, WithoutADisplayStartsTheBaseQuietlyAndCountsStarts) {
    ScopedEnv noDisplay("DISPLAY", nullptr);
    CaptureStdout();
    CaptureStderr();
    EXPECT_TRUE(LibWx::startup(LibWx::ApplicationType(1)));
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_NE(wxTheApp, nullptr);
    EXPECT_FALSE(wxTheApp->IsGUI());
    EXPECT_TRUE(wxSocketBase::IsInitialized());
    for (const char* handler : {"PNG file", "JPEG file", "Windows icon file", "Windows bitmap file", "GIF file",
                                "TIFF file", "TGA file"})
        EXPECT_NE(wxImage::FindHandler(handler), nullptr) << handler;

    // nested starts and stops only count
    EXPECT_TRUE(LibWx::startup(LibWx::ApplicationType(7)));
    EXPECT_EQ(Detail::libWxStartupCount(), 2);
    LibWx::shutdown();
    EXPECT_NE(wxTheApp, nullptr);
    EXPECT_TRUE(wxSocketBase::IsInitialized());
    LibWx::shutdown();
    EXPECT_EQ(Detail::libWxStartupCount(), 0);
    EXPECT_EQ(wxTheApp, nullptr);
    EXPECT_FALSE(wxSocketBase::IsInitialized());

    // a later start from 0 starts again with a new application object
    EXPECT_TRUE(LibWx::startup(LibWx::ApplicationType(2)));
    EXPECT_NE(wxTheApp, nullptr);
    LibWx::shutdown();
    EXPECT_EQ(wxTheApp, nullptr);
}

TEST(LibWx, AnUnknownTypeIsAStopAfterTheStart) {
    ScopedEnv noDisplay("DISPLAY", nullptr);
    EXPECT_EQ(Ostrel::Test::messageOf([] { LibWx::startup(LibWx::ApplicationType(7)); }),
              "STOP@c:\\ostrel\\src\\ostrellibwx\\ostrellibwx.cpp(98)");
    // the start stays counted and in place, and the matching stop takes it down
    EXPECT_EQ(Detail::libWxStartupCount(), 1);
    EXPECT_NE(wxTheApp, nullptr);
    LibWx::shutdown();
    EXPECT_EQ(wxTheApp, nullptr);
}

TEST(LibWx, WithADisplayStartsTheGui) {
    Ostrel::Test::VirtualScreen screen;
    if (screen.display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    ScopedEnv display("DISPLAY", screen.display());
    EXPECT_TRUE(LibWx::startup(LibWx::ApplicationType(1)));
    ASSERT_NE(wxTheApp, nullptr);
    EXPECT_TRUE(wxTheApp->IsGUI());
    EXPECT_TRUE(wxSocketBase::IsInitialized());
    LibWx::shutdown();
    EXPECT_EQ(wxTheApp, nullptr);
}
