// wxWidgets' socket support for the whole test process, as the widget library's start-up provides it
// in the programs: a console application object on the main thread (no display), the socket
// support initialised, and a wx assertion turned into a test failure.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/socket.h>

namespace {

void failOnWxAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                    const wxString& message) {
    ADD_FAILURE() << "wx assertion failed at " << file.utf8_str().data() << ":" << line << " in "
                  << function.utf8_str().data() << ": " << condition.utf8_str().data() << " "
                  << message.utf8_str().data();
}

class WxSockets : public testing::Environment {
public:
    void SetUp() override {
        wxApp::SetInstance(new wxAppConsole);
        static char name[] = "ostrellib_net_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        ASSERT_TRUE(wxEntryStart(argc, argv));
        wxSetAssertHandler(failOnWxAssert);
        ASSERT_TRUE(wxSocketBase::Initialize());
    }
    void TearDown() override {
        wxSocketBase::Shutdown();
        wxEntryCleanup();
    }
};

[[maybe_unused]] testing::Environment* const s_sockets = testing::AddGlobalTestEnvironment(new WxSockets);

} // namespace
