#pragma once

// A fresh temporary folder for one test, removed with everything in it afterwards, and a scoped
// machine prefix (OSTREL_PREFIX pointed at a fresh folder, restored afterwards).

#include "tests/support/scopedenv.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Ostrel::Test {

class TempFolder {
public:
    explicit TempFolder(const std::string& under = {}) {
        std::string base = under;
        if (base.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp && *tmp ? tmp : "/tmp";
        }
        std::string pattern = base + "/ostrel-test-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder under " + base);
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // read-only files and folders left by a test must not stop the clean-up
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

class ScopedPrefix {
public:
    ScopedPrefix() = default;
    ScopedPrefix(const ScopedPrefix&) = delete;
    ScopedPrefix& operator=(const ScopedPrefix&) = delete;

    const std::string& path() const { return m_folder.path(); }
    // The host folder of drive C (made on demand).
    std::string driveC() const {
        const std::string folder = m_folder.path() + "/drive_c";
        std::filesystem::create_directories(folder);
        return folder;
    }

private:
    TempFolder m_folder;
    ScopedEnv m_environment{"OSTREL_PREFIX", m_folder.path()};
};

} // namespace Ostrel::Test
