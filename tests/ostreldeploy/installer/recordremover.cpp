// recordremover [FOLDER...]: removes everything the installation database records, as an uninstaller would:
// each component's entries, then the global list, each from the last to the first. Prints the
// progress lines; exits 1 when the database failed to load or an entry stayed.

#include "ostreldeploy/shared/installationdatabase.h"
#include "ostreldeploy/shared/installer.h"
#include "ostreldeploy/shared/installerlogger.h"
#include "ostreldeploy/shared/progresscontext.h"
#include "ostreldeploy/shared/recordedentryremoval.h"
#include "ostrellib/common/lib.h"
#include "ostrellib/io/standardpaths.h"

#include <cstdio>

using namespace Ostrel;

namespace {

class PrintingLogger : public InstallerLogger {
public:
    void setStatus(const String&) override {}
    bool showsStatus() const override { return false; }
    void display(const String& text, int32_t) override { std::fputs(text.toUtf8().get(), stdout); }
};

bool removeAll(ProgressContext& progress, const Stack<SharedPtr<DatabaseEntry>>& entries, ArrayView<const Io::Path> folders) {
    bool all = true;
    for (int64_t i = int64_t(entries.size) - 1; i >= 0; --i)
        all = removeRecordedEntry(progress, *entries.data[i], folders) && all;
    return all;
}

} // namespace

int main(int argc, char** argv) {
    Lib::startup();
    int code = 0;
    {
        InstallationDatabase::ReadResult read = InstallationDatabase::load(Installer::getDatabasePath());
        if (read.failed)
            code = 1;
        PrintingLogger logger;
        ProgressContext progress(&logger);
        Stack<Io::Path> folders;
        folders.push(Installer::getDefaultInstallFolder());
        if (const Expected<Io::Path, String> desktop = Io::StandardPaths::desktop())
            folders.push(*desktop);
        // more folders the entries may lie in (the 3ds Max releases', the bundles')
        for (int i = 1; i < argc; ++i)
            folders.push(Io::Path(String::fromUtf8(argv[i])));
        const ArrayView<const Io::Path> allowed(folders.data, folders.size);
        for (const auto& [id, entry] : read.database->getComponents())
            if (!removeAll(progress, entry->getEntries(), allowed))
                code = 1;
        if (!removeAll(progress, read.database->getGlobalEntries(), allowed))
            code = 1;
    }
    Lib::shutdown();
    return code;
}
