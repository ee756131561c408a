// The installer's run: licence notices, the uninstaller and its uninstall entry, the prerequisites
// question, each selected component (skipped when current, its previous installation removed
// first), the database at the end; or an unpack of every component. See installer.h.

#include "ostreldeploy/shared/installer.h"

#include "ostreldeploy/shared/installcontext.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/progresscontext.h"
#include "ostreldeploy/shared/recordedentryremoval.h"
#include "ostreldeploy/shared/uninstallentry.h"
#include "ostrellib/common/enumnames.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/standardpaths.h"
#include "ostrellib/platform/registry.h"
#include "ostrellib/platform/shell.h"
#include "ostrellib/thread/mainthread.h"

#include <atomic>
#include <exception>
#include <future>
#include <memory>

namespace Ostrel {

namespace {

const char16_t* const kLicenseNotices = u"3rd-party-licenses.txt";
const char16_t* const kGlobalKey = u"HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer";

String messageOf(const std::exception& error) { return String::fromUtf8(error.what()); }

// Tags that still name a product once ours is taken out: an empty tag names none.
bool namesAnotherProduct(const Stack<String>& tags) {
    for (const String& tag : tags)
        if (!tag.isEmpty())
            return true;
    return false;
}

} // namespace

// An unpack keeps the notices beside the unpacked components. An installation puts them in the
// default install folder, whatever folders the selected components use.
Io::Path Installer::getLicenseNoticesFolder() const {
    return installType == UNPACK ? targetFolder : getDefaultInstallFolder();
}

// Both entry points call this before any component is handled. The extraction result is dropped on
// purpose of the cast, so a notices file that cannot be written does not stop the run.
void Installer::copyLicenseNotices() {
    const Io::Path target = getLicenseNoticesFolder() / String(kLicenseNotices);
    (void)m_installerData->extractFile(target, Io::Path(String(kLicenseNotices)), false);
    // An unpack leaves no record in the database. Otherwise the path is looked up first, so a file
    // already recorded globally does not get a second entry.
    if (installType != UNPACK && !getDatabase().hasGlobalFile(target))
        getDatabase().addFile(target);
}

// Adds to runCommandLine the removal of temporary files and a closing message. The level is taken
// before the cleanup, so nothing that happens there changes the returned result.
int32_t Installer::run(InstallerLogger& logger) {
    copyLicenseNotices();
    const int32_t level = installType == UNPACK ? unpack(logger) : install(logger);
    if (m_installerData->hasTemporaryFiles()) {
        ProgressContext progress(&logger);
        ProgressStep step(progress, u"Removing all extracted temporary files");
        m_installerData->removeTemporaryFiles();
    }
    logger.log(u"Installation finished", 0);
    return level;
}

// Does not clear temporary files itself; they stay until m_installerData is destroyed or asked to
// remove them.
int32_t Installer::runCommandLine(InstallerLogger& logger) {
    copyLicenseNotices();
    return installType == UNPACK ? unpack(logger) : install(logger);
}

String Installer::getEditionText() const {
    return Detail::valueToString(int64_t(m_pluginDescriptor->getEdition()), productEditionNames());
}

// The order matters: the uninstaller comes first, then the prerequisites question, and only then
// are components removed and installed, so files are not replaced while the user is still being
// asked. The database is written last, when every component has its final entry and corrupted
// mark.
int32_t Installer::install(InstallerLogger& logger) {
    // what an earlier run recorded globally is recorded again by this one: keep it once
    const int64_t earlierGlobal = int64_t(getDatabase().getGlobalEntries().size);
    InstallContext context(logger, m_installerData, &getDatabase(), getEditionText(), m_pluginDescriptor->getVersion());
    // The handle is held until install returns. Failure to create the key is only a warning, and
    // the run goes on.
    const Optional<WinApi::Registry::Key> globalKey = WinApi::Registry::createKey(String(kGlobalKey));
    if (!globalKey)
        context.warning(u"Failed to create global Ostrel registry key. Some features may not work correctly.");
    installUninstaller(context);
    for (;;) {
        // Collected afresh on each pass, so after RETRY the user sees only what is still unmet,
        // and the loop ends without a question once nothing is.
        const Optional<DeploymentPrerequisites> prerequisites = collectPrerequisites();
        if (!prerequisites)
            break;
        const UserResponse answer = askAboutPrerequisites(*prerequisites, context);
        if (answer == RETRY)
            continue;
        if (answer == IGNORE) {
            context.warning(u"Ignoring running applications...");
            break;
        }
        // Reached for ABORT, which is also what a question that failed returns. The run ends here
        // before any component is touched and before the database is written.
        context.error(u"Installation aborted due to some running applications.");
        return context.getResult();
    }
    installSelectedComponents(context);
    // The count was taken before this run's uninstaller and components were handled. With 5 global
    // entries at that point and 4 added since, 5 is passed, which marks the older ones as those to
    // drop.
    getDatabase().dropGlobalEntriesRecordedBefore(earlierGlobal);
    const bool written = writeDatabase(logger);
    // A database that could not be written turns the whole run into an error (level 2), even when
    // every component succeeded.
    return written ? context.getResult() : 2;
}

// Handled like a component towards the context, but with an empty entry pointer, as it has no
// component entry in the database. Exceptions become context errors, so a failure here does not
// keep the selected components from being installed.
void Installer::installUninstaller(InstallContext& context) {
    const Io::Path folder = getDefaultInstallFolder();
    context.beginComponent(u"Uninstaller", folder, SharedPtr<DatabaseComponentEntry>());
    try {
        // The packed program has one fixed name and is installed under the product's: a short name
        // of "Foo" gives "RemoveFoo.exe". The same short name identifies the uninstall entry
        // below, so the two must change together.
        const String name = String(u"Remove") + m_pluginDescriptor->getShortName() + String(u".exe");
        const Expected<Io::Path, String> uninstaller = context.installPackedFile(
            Io::Path(name), Io::Path(String(u"Uninstaller_Release.exe")), Flags<InstallFileFlag>());
        context.copyDependencies(Io::Path());
        // Without the program the entry would name a file that is not there (the context has
        // reported why).
        if (uninstaller) {
            UninstallEntry entry;
            entry.publisher = u"Kellmar a.s.";
            entry.displayName = m_pluginDescriptor->getProductName();
            entry.displayVersion = m_pluginDescriptor->getVersion();
            // The path comes from the extraction's result, not from name, so the entry points at
            // the file actually written.
            entry.uninstallerPath = *uninstaller;
            entry.installLocation = folder;
            entry.uninstallString = uninstaller->nativeStr();
            entry.estimatedSize = 0;
            entry.noModify = true;
            entry.noRepair = true;
            entry.noRemove = false;
            if (!writeUninstallEntry(entry, m_pluginDescriptor->getShortName()))
                context.warning(u"Failed to write the uninstall entry of the program list.");
        }
    } catch (const std::exception& error) {
        context.error(messageOf(error));
    }
    context.endComponent();
}

// Merges the unmet prerequisites of all selected components into one question. An empty result
// tells install that there is nothing to ask.
Optional<DeploymentPrerequisites> Installer::collectPrerequisites() {
    DeploymentPrerequisites all;
    for (const SharedPtr<Component>& component : getSelectedComponents())
        all.merge(component->getUnmetPrerequisites());
    if (all.isEmpty())
        return {};
    return all;
}

// Queues the question for the main thread and blocks on a future until it is answered. Every
// failure, whether in posting the call or in the user interface, is reported to the context and
// comes back as ABORT, so the caller needs no exception handling.
UserResponse Installer::askAboutPrerequisites(const DeploymentPrerequisites& prerequisites, InstallContext& context) {
    // Shared with the queued call: a call whose wake-up could not be posted stays queued and may
    // still run after this run stopped waiting.
    struct Question {
        std::promise<UserResponse> answer;
        // Guards the promise, which may be fulfilled only once: a second set_value or
        // set_exception would throw std::future_error.
        std::atomic<bool> answered{false};
        DeploymentPrerequisites prerequisites;
        DeploymentUserInterface* userInterface = nullptr;
        void give(UserResponse response) {
            // exchange returns the old value, so just the first of give and fail sees false and
            // sets the promise. If this thread has already failed the question and the queued call
            // runs later, the late answer is dropped.
            if (!answered.exchange(true))
                answer.set_value(response);
        }
        void fail(std::exception_ptr error) {
            if (!answered.exchange(true))
                answer.set_exception(error);
        }
    };
    auto question = std::make_shared<Question>();
    // A copy, because the caller's reference may be gone by the time a late call reads it.
    question->prerequisites = prerequisites;
    question->userInterface = m_userInterface;
    std::future<UserResponse> future = question->answer.get_future();
    // The lambda holds its own reference to question, which keeps the promise alive even after
    // this function has returned.
    const bool posted = Utils::executeInMainThread([question] {
        try {
            question->give(question->userInterface->showPrerequisites(question->prerequisites));
        } catch (...) {
            // The exception travels through the promise and is thrown again by future.get() on the
            // waiting thread, instead of escaping into the main thread's message handling.
            question->fail(std::current_exception());
        }
    });
    // The zero wait only polls. If the call ran although posting reported failure, its answer
    // stands; otherwise the question is failed here, since get() could block forever.
    if (!posted && future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        question->fail(std::make_exception_ptr(
            Exception(String(u"The question about running applications could not reach the user interface."))));
    }
    try {
        return future.get();
    } catch (const std::exception& error) {
        context.error(messageOf(error));
    } catch (...) {
        context.error(u"The question about running applications failed.");
    }
    return ABORT;
}

// Takes each selected component through the version check, removal and installation. Components
// not tracked in the database have no entry, version or tags here and are installed on every run.
void Installer::installSelectedComponents(InstallContext& context) {
    for (const SharedPtr<Component>& component : getSelectedComponents()) {
        Stack<String> savedTags;
        const bool tracked = component->isTrackedInDatabase();
        // asked once: a download component's version is a request to its server
        const String current = tracked ? currentVersion(*component, context) : String();
        if (tracked) {
            if (const Optional<DatabaseComponentEntry*> entry = getDatabase().findComponent(component->getIdentifier())) {
                // Saved before removePreviousVersion, which takes this product's tag out and may
                // drop the entry altogether. The tags go onto the new entry after the
                // installation, so other products sharing the component stay named.
                savedTags = (*entry)->getTags();
                // All three conditions are needed for a skip. An entry at "2.1" with a current
                // version of "2.1" is still reinstalled if marked corrupted, and an empty current
                // version never counts as a match.
                if (!(*entry)->isCorrupted() && !current.isEmpty() && (*entry)->getVersion() == current) {
                    context.getLogger().log(String(u"Component ") + component->getDisplayName() +
                                                String(u" is already installed in current version, skipping.\n"),
                                            0);
                    continue;
                }
                if ((*entry)->isCorrupted())
                    context.getLogger().log(String(u"Component ") + component->getDisplayName() +
                                                String(u" was installed but corrupted, reinstalling...\n"),
                                            0);
            }
        }
        // Must come before installComponent, which adds a new entry under the same identifier;
        // afterwards the lookup could no longer find the old one.
        const Stack<SharedPtr<DatabaseEntry>> kept = removePreviousVersion(context.getLogger(), *component);
        const SharedPtr<DatabaseComponentEntry> entry = installComponent(context, *component, current, kept);
        if (tracked && entry)
            entry->addTags(savedTags);
    }
}

// Falls back to the product's version only when the component gives none. A version that is
// present but empty is returned as it is, and the caller then reinstalls.
String Installer::currentVersion(Component& component, IInstallContext& context) const {
    const Optional<String> own = component.getVersion(context);
    return own ? *own : m_pluginDescriptor->getVersion();
}

Stack<SharedPtr<DatabaseEntry>> Installer::removePreviousVersion(InstallerLogger& logger, Component& component) {
    if (const Optional<DatabaseComponentEntry*> entry = getDatabase().findComponent(component.getIdentifier())) {
        (*entry)->removeTag(m_pluginDescriptor->getShortName());
        // Our tag has to be out before this test, or it would itself count as another product.
        // With ours being A, tags A and B leave B and the files stay; A alone leaves nothing and
        // the removal goes ahead.
        if (namesAnotherProduct((*entry)->getTags())) {
            // another product still uses what is installed: nothing goes, and the new entry keeps
            // every record, since it replaces this one
            return (*entry)->getEntries();
        }
    }
    // Also reached when the database has no entry, so that the legacy cleanup gets its turn.
    return removePreviousInstallation(logger, component);
}

// Returns the records whose removal did not succeed, for the new entry to carry on. Without a
// database entry the component may predate the database, so its own legacy removal runs instead.
Stack<SharedPtr<DatabaseEntry>> Installer::removePreviousInstallation(InstallerLogger& logger, Component& component) {
    const Optional<DatabaseComponentEntry*> entry = getDatabase().findComponent(component.getIdentifier());
    if (!entry) {
        component.removeLegacyInstallation();
        return {};
    }
    // the entry goes from the database, so it must stay alive while its records are read
    const SharedPtr<DatabaseComponentEntry> held = getDatabase().getComponents().at((*entry)->getId());
    Stack<SharedPtr<DatabaseEntry>> kept = removeRecordedEntries(logger, *held, component);
    // Only after the records have been processed. The kept ones survive this, as the returned
    // stack shares their ownership.
    getDatabase().removeComponent(*held);
    return kept;
}

// Undoes the records from last to first, so that what was recorded later goes before what it may
// depend on, such as a file before its folder. The caller must keep entry alive, as its records
// are read by reference.
Stack<SharedPtr<DatabaseEntry>> Installer::removeRecordedEntries(InstallerLogger& logger,
                                                                  const DatabaseComponentEntry& entry,
                                                                  const Component& component) {
    Stack<Io::Path> folders;
    folders.push(getDefaultInstallFolder());
    // The path is empty when no folder was selected for the component, and an empty path is no
    // folder to hand on.
    if (!component.getInstallPath().genericStr().isEmpty())
        folders.push(component.getInstallPath());
    if (const Expected<Io::Path, String> desktop = Io::StandardPaths::desktop())
        folders.push(*desktop);

    ProgressContext progress(&logger);
    ProgressStep step(progress, String(u"Removing previous installation of ") + entry.getName());
    const Stack<SharedPtr<DatabaseEntry>>& entries = entry.getEntries();
    Stack<SharedPtr<DatabaseEntry>> stayed; // last recorded first
    // The signed index lets an empty list start at -1 and skip the loop. A false result means the
    // record is still needed and goes to stayed.
    for (int64_t i = int64_t(entries.size) - 1; i >= 0; --i)
        if (!removeRecordedEntry(progress, *entries.data[i], ArrayView<const Io::Path>(folders.data, folders.size)))
            stayed.push(entries.data[i]);
    // back into recording order, so a later removal again goes last to first
    Stack<SharedPtr<DatabaseEntry>> kept;
    // With records 0, 1 and 2 of which 0 and 2 stay, the loop above collects 2, 0 and this one
    // returns 0, 2.
    for (int64_t i = int64_t(stayed.size) - 1; i >= 0; --i)
        kept.push(stayed.data[i]);
    return kept;
}

// Creates the new entry before installing, so the context can record into it while the component
// runs. Returns that entry even when the installation failed, and an empty pointer for an
// untracked component.
SharedPtr<DatabaseComponentEntry> Installer::installComponent(InstallContext& context, Component& component,
                                                              const String& version,
                                                              const Stack<SharedPtr<DatabaseEntry>>& kept) {
    SharedPtr<DatabaseComponentEntry> entry;
    const Io::Path& folder = component.getInstallPath();
    if (component.isTrackedInDatabase()) {
        entry = getDatabase().addComponent(component.getIdentifier(), component.getDisplayName(), version);
        // what the previous installation's removal left (or another product kept) stays on record
        for (const SharedPtr<DatabaseEntry>& record : kept)
            entry->addEntry(record);
    }
    context.beginComponent(component.getDisplayName(), folder, entry);
    try {
        if (!folder.genericStr().isEmpty()) {
            // The tag follows only when install returns without throwing.
            component.install(context);
            if (entry)
                entry->addTag(m_pluginDescriptor->getShortName());
        } else {
            context.error(u"No installation path selected for this component. This may be caused by selecting "
                          u"plugins for software that was not detected on this system.");
        }
    } catch (const std::exception& error) {
        context.error(messageOf(error));
    } catch (...) {
        context.error(u"The component's installation failed.");
    }
    const int32_t level = context.endComponent();
    // Level 2 is an error, so the next run finds the entry corrupted and reinstalls even at the
    // same version. Warnings leave the entry valid.
    if (entry)
        entry->setCorrupted(level == 2);
    return entry;
}

// Returns false when the file on disk was not replaced, after reporting the reason through the
// progress.
bool Installer::writeDatabase(InstallerLogger& logger) {
    ProgressContext progress(&logger);
    ProgressStep step(progress, u"Writing installation database");
    const Io::Path path = getDatabasePath();
    // Checked before anything on disk changes: a database that failed to load and is still in
    // place would otherwise be overwritten by one lacking its records.
    if (!databaseMayBeReplaced()) {
        progress.error(String(u"The installation database ") + path.nativeStr() +
                       String(u" could not be set aside after it failed to load, so it is not replaced."));
        return false;
    }
    InstallationDatabase::removeAbandonedSaves(path);
    String error;
    if (!getDatabase().save(path, error)) {
        progress.error(error);
        return false;
    }
    return true;
}

// Covers every component, not just the selected ones, and calls copyFiles instead of install.
// Empty entry pointers are passed, so there is no database entry to fill, and neither
// prerequisites nor previous versions are looked at.
int32_t Installer::unpack(InstallerLogger& logger) {
    logger.log(u"All components will just be unpacked\n", 0);
    (void)m_installerData->extractFile(targetFolder / String(u"readme.txt"), Io::Path(String(u"unpack-readme.txt")),
                                       false);
    InstallContext context(logger, m_installerData, &getDatabase(), getEditionText(), m_pluginDescriptor->getVersion());
    for (const SharedPtr<Component>& component : getComponents()) {
        // Each component gets its own subfolder: a target of D:/out and the display name "Tools"
        // give D:/out/Tools.
        context.beginComponent(component->getDisplayName(), targetFolder / component->getDisplayName(),
                               SharedPtr<DatabaseComponentEntry>());
        try {
            component->copyFiles(context);
        } catch (const std::exception& error) {
            // An error counts towards the context's result, but the remaining components are still
            // unpacked.
            context.error(messageOf(error));
        }
        context.endComponent();
    }
    Utils::openFolderUi(targetFolder);
    return context.getResult();
}

} // namespace Ostrel
