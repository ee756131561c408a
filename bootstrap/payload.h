#pragma once

// The seven files that the launcher carries as resources of type "FILE", and their unpacking into a
// private folder of the temporary folder: a new folder that only the launcher's user can reach (so
// no other user can plant a link that redirects a write, swap a program between its write and its
// start, or collide with a second launcher), each file created there exclusively. The folder and the
// files are removed when the Payload goes, on every path; a file that a program still runs from
// stays, and the folder with it, as on Windows.

#include <string>
#include <vector>

namespace Ostrel::Bootstrap {

struct PayloadRow {
    const char* resource; // resource name of type "FILE"
    const char* file;     // file name in the private folder
};

inline constexpr PayloadRow kPayloadRows[] = {
    {"IDR_INSTALLER_EXE", "PluginSetup_Release.exe"},
    {"IDR_INSTALLER_LIB", "OstrelLib_Release.dll"},
    {"IDR_INSTALLER_LIBWX", "OstrelLibWx_Release.dll"},
    {"IDR_INSTALLER_WX", "OstrelWxWidgets-3.1.0-v141-Release.dll"},
    {"IDR_INSTALLER_OIIO", "OstrelOpenImageIO-1.8.10-v141-Release.dll"},
    {"IDR_INSTALLER_PACK", "OstrelPluginSetupResource.pack"},
    {"IDR_REDISTRIBUTABLES", "vc_redist.2017.x64.exe"},
};

inline constexpr char kSetupFile[] = "PluginSetup_Release.exe";
inline constexpr char kRedistributableFile[] = "vc_redist.2017.x64.exe";

class Payload {
public:
    Payload() = default;
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;
    ~Payload() { remove(); }

    // Makes the private folder in temporaryFolder and writes every row into it, a missing resource
    // as an empty file. Throws WideException with the "Cannot unpack ..." text when the folder or a
    // file cannot be made or written in full.
    void unpack(const std::string& temporaryFolder);

    // The path of a file of the payload.
    std::string pathOf(const char* file) const { return m_folder + "/" + file; }

    // Deletes the files written so far and then the folder; results are ignored.
    void remove();

private:
    std::string m_folder;
    std::vector<std::string> m_files;
};

} // namespace Ostrel::Bootstrap
