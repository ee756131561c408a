#include "ostreldeploy/shared/additionaldatadownload.h"

#include "ostreldeploy/shared/iinstallcontext.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/progresscontext.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/containers/stringutils.h"
#include "ostrellib/io/filehelpers.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/standardpaths.h"
#include "ostrellib/net/http.h"
#include "ostrellib/utility/timer.h"

#include <atomic>
#include <utility>

namespace Ostrel {

namespace {

std::atomic<bool> cancelRequested{false};

constexpr int64_t kTimeoutMs = 60000;
constexpr int64_t kProgressPeriodMs = 500;

// The temporary pack file, removed when it goes out of scope unless it was handed over.
class TemporaryPack {
public:
    explicit TemporaryPack(Io::Path path) : m_path(std::move(path)) {}
    ~TemporaryPack() {
        if (m_owned)
            (void)Io::removeFile(m_path);
    }
    TemporaryPack(const TemporaryPack&) = delete;
    TemporaryPack& operator=(const TemporaryPack&) = delete;

    const Io::Path& path() const { return m_path; }
    void release() { m_owned = false; }

private:
    Io::Path m_path;
    bool m_owned = true;
};

// Only a success is a pack: an error page must not be stored, mounted or taken for a version.
void requireSuccess(const HttpInputStream& stream) {
    const int32_t status = stream.getStatusCode();
    if (status < 200 || status > 299)
        throw Exception(String(u"Server returned HTTP status ") + toString(status));
}

// Mounts the body of stream as the pack of name.
void downloadInto(IInstallContext& context, ProgressContext& progress, InstallerData& data, HttpInputStream& stream) {
    const Expected<Io::Path, String> folder = Io::StandardPaths::temporary();
    if (!folder)
        throw Exception(folder.error());
    const Expected<Io::Path, String> created = Io::createRandomNamedFile(*folder, String(u"tmp"));
    if (!created)
        throw Exception(created.error());
    TemporaryPack file(*created);

    const Optional<int64_t> length = stream.getContentLength();
    const InstallerLogger* logger = progress.getLogger();
    if (logger != nullptr && logger->showsStatus()) {
        context.status(formatDownloadProgress(stream, 0));
    } else {
        String text(u"Downloading additional installer data ");
        if (length && *length >= 0)
            text += Str::getFormattedMemorySize(uint64_t(*length));
        context.status(text);
    }

    Timer timer(kProgressPeriodMs);
    const int64_t received = Io::forwardStreamToFile(stream, file.path(), [&](int64_t total) {
        if (!timer.check())
            return;
        progress.setStatus(formatDownloadProgress(stream, total));
        timer.reset();
    });
    // the stream throws for a body cut short; this also holds where it could not tell
    if (length && received != *length)
        throw Exception(String(u"Received ") + toString(received) + u" of " + toString(*length) + u" bytes");

    data.addDownloadedPack(file.path());
    file.release();
}

} // namespace

void cancelInstallation() { (void)cancelRequested.exchange(true); }

bool isInstallationCanceled() { return cancelRequested.load(); }

String formatByteCount(uint64_t count) {
    constexpr uint64_t kiB = 1024;
    constexpr uint64_t miB = kiB * 1024;
    constexpr uint64_t giB = miB * 1024;
    if (count < kiB)
        return toString(count) + u" B";
    if (count < miB)
        return Str::getFormattedWithoutTrailingZeros(double(count) / double(kiB), 1) + u" KiB";
    if (count < giB)
        return Str::getFormattedWithoutTrailingZeros(double(count) / double(miB), 1) + u" MiB";
    return Str::getFormattedWithoutTrailingZeros(double(count) / double(giB), 1) + u" GiB";
}

String formatDownloadProgress(const HttpInputStream& stream, int64_t bytes) {
    if (cancelRequested.load())
        throw Exception(String(u"Canceled by user"));
    String text = String(u"Downloading additional installer data (") + formatByteCount(uint64_t(bytes < 0 ? 0 : bytes));
    const Optional<int64_t> length = stream.getContentLength();
    if (length && *length >= 0)
        text += String(u" / ") + Str::getFormattedMemorySize(uint64_t(*length));
    text += u")\n";
    return text;
}

bool downloadAdditionalData(IInstallContext& context, ProgressContext& progress, InstallerData* data,
                            const String& base, const String& name) {
    const String failure = String(u"Failed to download additional installer data (") + name + u"): ";
    try {
        if (data == nullptr)
            throw Exception(String(u"No installer data to mount the pack in"));
        const Io::Path local(name);
        if (Io::fileExists(local)) {
            context.status(String(u"Using local file ") + name + u" instead of downloading the file from web.");
            data->addPack(local);
            return true;
        }
        AutoPtr<HttpInputStream> stream = makeHttpRequestGET(base + name, kTimeoutMs);
        requireSuccess(*stream);
        downloadInto(context, progress, *data, *stream);
        return true;
    } catch (const Exception& error) {
        context.error(failure + String::fromUtf8(error.what()));
    } catch (...) {
        context.error(failure + u"Unknown error");
    }
    return false;
}

Expected<String, String> getRemoteVersion(const String& base, const String& name) {
    try {
        if (Io::fileExists(Io::Path(name)))
            return Unexpected(String(u"Using local file override, the version is not known."));
        AutoPtr<HttpInputStream> stream = makeHttpRequestGET(base + name, kTimeoutMs);
        requireSuccess(*stream);
        // reading an absent tag throws the core library's "bad_optional_access"
        return stream->getEntityTag().value();
    } catch (const Exception& error) {
        return Unexpected(String::fromUtf8(error.what()));
    } catch (...) {
        return Unexpected(String(u"Unknown error."));
    }
}

} // namespace Ostrel
