#pragma once

// A desktop session of the test process's own for GTK on a display: a HOME with its XDG folders
// ("config", "cache", "data", "runtime") and the variables that keep GTK from looking for the
// user's session (accessibility bus, settings daemon, session bus), set while it lives. And a
// handler that xdg-open finds in such a home, recording what it is asked to open.

#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <list>
#include <string>
#include <utility>

namespace Ostrel::Test {

class PrivateDesktop {
public:
    using Variable = std::pair<const char*, std::string>;

    // extra: further variables, set after the desktop's own; an empty value unsets one.
    explicit PrivateDesktop(const std::string& display, std::initializer_list<Variable> extra = {}) {
        const std::string& home = m_home.path();
        for (const char* folder : {"config", "cache", "data", "runtime"})
            std::filesystem::create_directories(home + "/" + folder);
        std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
        const Variable variables[] = {
            {"DISPLAY", display},
            {"GDK_BACKEND", "x11"},
            {"NO_AT_BRIDGE", "1"},           // no accessibility bus to look for
            {"GSETTINGS_BACKEND", "memory"}, // no settings daemon either
            {"HOME", home},
            {"XDG_CONFIG_HOME", home + "/config"},
            {"XDG_CACHE_HOME", home + "/cache"},
            {"XDG_DATA_HOME", home + "/data"},
            {"XDG_RUNTIME_DIR", home + "/runtime"},
            {"XDG_CURRENT_DESKTOP", ""},
            {"DBUS_SESSION_BUS_ADDRESS", ""},
        };
        for (const auto& [name, value] : variables)
            set(name, value);
        for (const auto& [name, value] : extra)
            set(name, value);
    }
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    const std::string& home() const { return m_home.path(); }

private:
    void set(const char* name, const std::string& value) {
        m_environment.emplace_back(name, value.empty() ? nullptr : value.c_str());
    }

    TempFolder m_home;
    std::list<ScopedEnv> m_environment; // declared after the home: restored before it goes
};

// Installs, in the XDG folders "data" and "config" of home, a desktop application that appends
// each argument it is started with to a file, a line each, and makes it the default for the MIME
// types given (such as "x-scheme-handler/https"). Returns the file it appends to.
inline std::string installRecordingHandler(const std::string& home, std::initializer_list<const char*> mimeTypes) {
    const std::string record = home + "/opened";
    const std::string script = home + "/record.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(home + "/data/applications");
    std::filesystem::create_directories(home + "/config");
    std::string types;
    std::string defaults = "[Default Applications]\n";
    for (const char* type : mimeTypes) {
        types += std::string(type) + ";";
        defaults += std::string(type) + "=ostrel-recorder.desktop\n";
    }
    std::ofstream(home + "/data/applications/ostrel-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script << " %u\nMimeType=" << types << "\n";
    std::ofstream(home + "/config/mimeapps.list") << defaults;
    return record;
}

} // namespace Ostrel::Test
