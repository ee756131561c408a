#include "ostreldeploy/shared/installcontext.h"

#include "ostreldeploy/shared/additionaldatadownload.h"
#include "ostreldeploy/shared/pathcontainment.h"
#include "ostreldeploy/shared/plugindescriptor.h"
#include "ostrellib/common/enumnames.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/platform/registry.h"
#include "ostrellib/platform/winapi.h"

#include <utility>

#ifndef OSTREL_INSTALLER_HOST
#error "OSTREL_INSTALLER_HOST names the installer server; the build sets it"
#endif

namespace Ostrel {

namespace Registry = WinApi::Registry;
using Detail::PathComponents;

namespace {

struct Dependency {
    const char16_t* fileName;
    const char16_t* packedFolder;
};

const Dependency kBaseLibraries[] = {
    {u"OstrelWxWidgets-3.1.0-v141-Release.dll", u"dependencies"},
    {u"OstrelOpenImageIO-1.8.10-v141-Release.dll", u"dependencies"},
    {u"OstrelLib_Release.dll", u""},
    {u"OstrelLibWx_Release.dll", u""},
};

const Dependency kRendererLibraries[] = {
    {u"OstrelTbb-2018.2-v141-Release.dll", u"dependencies"},
    {u"OstrelOpenVdb-5.0.0-v141-Release.dll", u"dependencies"},
    {u"Ostrel_Release.dll", u""},
};

// "127.0.0.1:" and a port from 1 to 65535.
bool isLoopbackHostAndPort(const String& text) {
    const String prefix(u"127.0.0.1:");
    if (text.getLength() <= prefix.getLength() || text.getLength() > prefix.getLength() + 5 ||
        text.getSubstr(0, prefix.getLength()) != prefix)
        return false;
    long port = 0;
    for (int i = prefix.getLength(); i < text.getLength(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        port = port * 10 + (text[i] - u'0');
    }
    return port >= 1 && port <= 65535;
}

String installerHost() {
    const Optional<String> test = WinApi::getEnvironmentVariable(u"OSTREL_TEST_INSTALLER_HOST");
    if (test && isLoopbackHostAndPort(*test))
        return *test;
    return String::fromUtf8(OSTREL_INSTALLER_HOST);
}

Io::Path packedPath(const Dependency& row) {
    const Io::Path fileName{String(row.fileName)};
    return row.packedFolder[0] ? Io::Path(String(row.packedFolder)) / fileName : fileName;
}

String outsideText(const char16_t* what, const Io::Path& path, const Io::Path& folder) {
    return String(u"Refusing to ") + String(what) + String(u" file ") + path.nativeStr() + String(u": it lies outside ") +
           folder.nativeStr();
}

// path (relative or not) lies in folder after "." and ".." are resolved on the names.
bool staysWithin(const Io::Path& path, const Io::Path& folder) {
    const Optional<PathComponents> inner = PathComponents::lexical(path);
    const Optional<PathComponents> outer = PathComponents::lexical(folder);
    return inner && outer && inner->liesWithin(*outer);
}

} // namespace

InstallContext::InstallContext(InstallerLogger& logger, InstallerData* installerData, InstallationDatabase* database,
                               const String& editionId, const String& version)
    : m_logger(logger), m_progress(new ProgressContext(&logger)), m_installerData(installerData), m_database(database) {
    m_registryRecorder = makeShared<DatabaseRegistryRecorder>(database, nullptr);
    Registry::registerObserver(WeakPtr<Registry::Observer>(m_registryRecorder));
    m_downloadBase = String(u"https://") + installerHost() + String(u"/") + editionId + String(u"/") + version + String(u"/");
}

InstallContext::InstallContext(InstallerLogger& logger, InstallerData* installerData, InstallationDatabase* database,
                               ProductEdition edition, const String& version)
    : InstallContext(logger, installerData, database, Detail::valueToString(edition, productEditionNames()), version) {}

// The recorder's registration lapses with it (the observer list holds it weakly).
InstallContext::~InstallContext() = default;

void InstallContext::beginComponent(const String& name, const Io::Path& folder, SharedPtr<DatabaseComponentEntry> entry) {
    m_componentName = name;
    m_installFolder = folder;
    m_currentEntry = std::move(entry);
    m_progress->reset();
    m_progress->beginStep(String(u"Installing ") + name);
    m_registryRecorder->setCurrentEntry(m_currentEntry);
}

int32_t InstallContext::endComponent() {
    const int32_t result = m_progress->getResult();
    m_progress->endStep();
    m_progress->reset();
    m_registryRecorder->setCurrentEntry(nullptr);
    return result;
}

Expected<Io::Path, String> InstallContext::placeTarget(const Io::Path& target, const char16_t* what) {
    if (target.isAbsolute())
        return target;
    if (m_installFolder.genericStr().isEmpty()) {
        // the working folder is nobody's install folder
        String text = String(u"Refusing to ") + String(what) + String(u" file ") + target.nativeStr() +
                      String(u": no install folder is set for a relative path");
        error(text);
        return Unexpected(std::move(text));
    }
    Io::Path joined = m_installFolder / target;
    if (!staysWithin(joined, m_installFolder)) {
        String text = outsideText(what, joined.normalized(), m_installFolder.normalized());
        error(text);
        return Unexpected(std::move(text));
    }
    return joined;
}

void InstallContext::recordInstalledPath(const Io::Path& path) {
    if (!path.isAbsolute()) {
        // recorded as joined, not normalized; only checked that it stays in the folder
        if (!placeTarget(path, u"record"))
            return;
    }
    if (m_currentEntry)
        m_currentEntry->addFile(path.isAbsolute() ? path : m_installFolder / path);
}

Expected<Io::Path, String> InstallContext::installPackedFile(const Io::Path& target, const Io::Path& packed,
                                                             Flags<InstallFileFlag> flags) {
    const Expected<Io::Path, String> placed = placeTarget(target, u"install");
    if (!placed)
        return placed;

    // folders the extraction makes belong to the component, whatever the flags
    auto folderRecorder = makeShared<DatabaseFileSystemRecorder>(m_currentEntry);
    Io::registerFileSystemObserver(WeakPtr<Io::FileSystemObserver>(folderRecorder));

    // the extraction normalizes the target itself and answers the path it wrote
    Expected<Io::Path, String> result =
        m_installerData ? m_installerData->extractFile(*placed, packed, flags.has(TEMPORARY))
                        : Expected<Io::Path, String>(Unexpected(String(u"Failed to install file ") + placed->nativeStr() +
                                                                String(u": no installer data")));
    if (!result)
        error(result.error());
    // also after a failure, so that a later removal tries it as well
    if (m_currentEntry && !flags.has(TEMPORARY) && !flags.has(NOT_RECORDED)) {
        const Io::Path path = result ? *result : placed->normalized();
        if (!(m_database && m_database->hasGlobalFile(path)))
            m_currentEntry->addFile(path);
    }
    return result;
}

void InstallContext::installPackedFolder(const Io::Path& targetFolder, const Io::Path& packedFolder,
                                         Flags<InstallFileFlag> flags) {
    // a relative target folder lies in the component's folder (installPackedFile checks that too)
    const Io::Path base = targetFolder.isAbsolute() || m_installFolder.genericStr().isEmpty()
                              ? targetFolder
                              : m_installFolder / targetFolder;
    const String prefix = packedFolder.genericStr();
    const Optional<PathComponents> packedNames = PathComponents::lexical(packedFolder);
    if (!packedNames || packedNames->names().isEmpty()) {
        // "", "/" or ".": every pack's every file would go there
        error(String(u"Refusing to install the whole data pack into ") + base.nativeStr());
        return;
    }
    const int cut = prefix.getLength() + (prefix[prefix.getLength() - 1] == u'/' ? 0 : 1);
    const Stack<Io::Path> files =
        m_installerData ? m_installerData->getFiles(packedFolder, Io::RECURSIVE, {}) : Stack<Io::Path>();
    for (const Io::Path& file : files) {
        const Io::Path relative(file.genericStr().getSubstr(cut, String::nPos));
        const Io::Path target = targetFolder / relative;
        if (!staysWithin(base / relative, base)) {
            error(outsideText(u"install", (base / relative).normalized(), base.normalized()));
            continue;
        }
        (void)installPackedFile(target, file, flags);
    }
}

bool InstallContext::copyDependencies(const Io::Path& folder) {
    bool ok = true;
    for (const Dependency& row : kBaseLibraries)
        ok &= bool(installPackedFile(folder / String(row.fileName), packedPath(row), {}));
    return ok;
}

bool InstallContext::copyFullDependencies(const Io::Path& folder) {
    if (!copyDependencies(folder))
        return false;
    bool ok = true;
    for (const Dependency& row : kRendererLibraries)
        ok &= bool(installPackedFile(folder / String(row.fileName), packedPath(row), {}));
    return ok;
}

namespace {

// Opens the key for setting values, or creates it; nothing when neither works.
Optional<Registry::Key> keyToWrite(const String& keyPath) {
    Optional<Registry::Key> key = Registry::openKey(keyPath, Registry::KEY_SET_VALUE);
    if (!key)
        key = Registry::createKey(keyPath);
    return key;
}

} // namespace

bool InstallContext::setRegistryNumber(const String& keyPath, const String& valueName, int32_t value) {
    const Optional<Registry::Key> key = keyToWrite(keyPath);
    if (!key || !key->setValue(valueName, int(value))) {
        error(String(u"Failed to write registry value ") + valueName + String(u" to key ") + keyPath);
        return false;
    }
    return true;
}

bool InstallContext::setRegistryPath(const String& keyPath, const String& valueName, const Io::Path& value) {
    return setRegistryString(keyPath, valueName, value.nativeStr());
}

bool InstallContext::setRegistryString(const String& keyPath, const String& valueName, const String& value) {
    const Optional<Registry::Key> key = keyToWrite(keyPath);
    if (!key || !key->setValue(valueName, value)) {
        error(String(u"Failed to write registry value ") + valueName + String(u" to key ") + keyPath);
        return false;
    }
    return true;
}

void InstallContext::status(const String& text) { m_progress->status(text); }

void InstallContext::warning(const String& text) {
    if (m_level < 1)
        m_level = 1;
    m_progress->warning(text);
}

void InstallContext::error(const String& text) {
    m_level = 2;
    m_progress->error(text);
}

// ---- additional-data download (additionaldatadownload.cpp)

bool InstallContext::downloadAdditionalData(const String& name) {
    return Ostrel::downloadAdditionalData(*this, *m_progress, m_installerData, m_downloadBase, name);
}

Expected<String, String> InstallContext::getRemoteVersion(const String& name) {
    return Ostrel::getRemoteVersion(m_downloadBase, name);
}

} // namespace Ostrel
