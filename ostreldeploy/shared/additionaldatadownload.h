#pragma once

// The additional-data download: packs too large for the data pack lie on the installer server, one
// per name, under the install context's base address ("https://" + host + "/" + edition + "/" +
// version + "/"). A download lands in a temporary file in the system's temporary folder and is
// mounted into the installer data behind the packs before it; a file of the same name in the
// working folder is mounted instead, for installing without a network.
//
//     if (downloadAdditionalData(context, progress, &data, base, u"MaterialLibrary"))
//         context.installPackedFolder(Io::Path(), Io::Path(u"materials"), {});
//
// A download is mounted only once it is known complete: the final response's status is 2xx, the
// bytes received equal its Content-Length when it has one, and the file opens as a pack. Whatever
// fails, one error line names the name and the reason, nothing is mounted and the temporary file is
// removed, so a later attempt starts afresh.
//
// While a download runs the status display shows the bytes received at most every 500 ms; the
// process-wide cancel flag, set by cancelInstallation from any thread and never cleared, is read at
// those moments and at a status logger's first progress line, and ends the download with
// "Canceled by user".
//
// The base address and its test switch belong to the install context (installcontext.h).

#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

class HttpInputStream;
class IInstallContext;
class InstallerData;
class ProgressContext;

// Sets the process-wide cancel flag (an atomic exchange); nothing clears it.
void cancelInstallation();
bool isInstallationCanceled();

// "1023 B", "1 KiB", "1.5 KiB", "2 MiB", "1 GiB": one decimal at most, in the locale's separator.
String formatByteCount(uint64_t count);

// "Downloading additional installer data (" + received + [" / " + total] + ")\n"; throws
// Exception("Canceled by user") once the cancel flag is set.
String formatDownloadProgress(const HttpInputStream& stream, int64_t bytes);

// Mounts the pack of name: the local override, or the download from base + name. Messages go
// through the context's status and error (which raise its levels), progress texts to the progress
// context's status display. True when the pack is mounted; without installer data nothing can be,
// which is reported as a failure. Never throws.
bool downloadAdditionalData(IInstallContext& context, ProgressContext& progress, InstallerData* data,
                            const String& base, const String& name);

// The ETag of base + name as sent, quotes included, or why there is none; reads no body, writes no
// log line and never throws.
Expected<String, String> getRemoteVersion(const String& base, const String& name);

} // namespace Ostrel
