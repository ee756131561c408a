#include "bootstrap/payload.h"

#include "bootstrap/wideexception.h"
#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/privatefiles.h"
#include "ostrellib/platform/host/resources.h"

namespace Ostrel::Bootstrap {

namespace {

WideException cannotUnpack(const std::string& path) {
    return WideException("Cannot unpack installer files into the temporary directory '" + path +
                         "'.\nThis might be caused by not enough disk space, or another Ostrel Renderer installer "
                         "running - check if HDD is full, and if there are no other installers running in the "
                         "background.");
}

} // namespace

void Payload::unpack(const std::string& temporaryFolder) {
    // an empty folder would put the files into the root folder
    if (temporaryFolder.empty() || !Host::createPrivateFolder(temporaryFolder, "OstrelSetup-", m_folder))
        throw cannotUnpack(temporaryFolder);
    const void* module = Host::programModule();
    for (const PayloadRow& row : kPayloadRows) {
        const unsigned char* data = nullptr;
        size_t size = 0;
        if (!Host::findResource(module, Host::RESOURCE_KIND_FILE, row.resource, data, size)) {
            data = nullptr;
            size = 0;
        }
        const std::string path = pathOf(row.file);
        m_files.push_back(path);
        if (!Host::writeNewPrivateFile(path, data, size))
            throw cannotUnpack(path);
    }
}

void Payload::remove() {
    for (const std::string& file : m_files)
        Host::deleteFileUnlessRunning(file);
    m_files.clear();
    if (!m_folder.empty())
        Host::removeDirectory(m_folder);
    m_folder.clear();
}

} // namespace Ostrel::Bootstrap
