// Stands for FormatMessageW with FORMAT_MESSAGE_FROM_SYSTEM (the kernel's message table) and
// FORMAT_MESSAGE_FROM_HMODULE over the internet client's module: an own table of the texts that a
// Windows user reads for the codes this layer and the HTTP client produce.

#include "ostrellib/platform/host/errortext.h"

#include "ostrellib/platform/host/host.h"

#include <algorithm>
#include <cstddef>

namespace Ostrel::Host {

namespace {

constexpr unsigned long ERROR_MR_MID_NOT_FOUND_VALUE = 317;

struct MessageText {
    unsigned long code;
    const char* text;
};

// Sorted by code.
constexpr MessageText kSystemTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {67, "The network name cannot be found."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {203, "The system could not find the environment option that was entered."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {317, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {740, "The requested operation requires elevation."},
    {1009, "The configuration registry database is corrupt."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1223, "The operation was canceled by the user."},
    {1400, "Invalid window handle."},
    {1407, "Cannot find window class."},
    {1410, "Class already exists."},
    {1411, "Class does not exist."},
    {1412, "Class still has open windows."},
    {1460, "This operation returned because the timeout period expired."},
    {1630, "Data of this type is not supported."},
    {1814, "The specified resource name cannot be found in the image file."},
    {1816, "Not enough quota is available to process this command."},
};

// The internet client's module. Sorted by code.
constexpr MessageText kInternetTexts[] = {
    {12001, "No more handles could be generated at this time."},
    {12002, "The operation timed out"},
    {12003, "An extended error was returned from the server. This is typically a string or buffer containing a verbose error message. Call InternetGetLastResponseInfo to retrieve the error text."},
    {12004, "An internal error occurred."},
    {12005, "The URL is invalid."},
    {12006, "The URL scheme could not be recognized or is not supported."},
    {12007, "The server name or address could not be resolved"},
    {12008, "A protocol with the required capabilities was not found."},
    {12009, "An option was not valid."},
    {12011, "The requested option cannot be set, only queried."},
    {12012, "The Win32 Internet support is being shut down or unloaded."},
    {12013, "The request to connect and log on to an FTP server could not be completed because the supplied user name is incorrect."},
    {12014, "The request to connect and log on to an FTP server could not be completed because the supplied password is incorrect."},
    {12015, "The login request was denied."},
    {12016, "The requested operation is invalid."},
    {12017, "The operation has been canceled."},
    {12018, "The supplied handle is the wrong type for the requested operation."},
    {12019, "The handle is in the wrong state for the requested operation."},
    {12022, "A required registry value could not be located."},
    {12029, "A connection with the server could not be established"},
    {12030, "The connection with the server was terminated abnormally"},
    {12031, "The connection with the server was reset"},
    {12037, "The date in the certificate is invalid or has expired"},
    {12038, "The host name in the certificate is invalid or does not match"},
    {12044, "A certificate is required to complete client authentication"},
    {12045, "The certificate authority is invalid or incorrect"},
    {12057, "The revocation status of the certificate could not be determined."},
    {12150, "The requested header could not be located."},
    {12152, "The server returned an invalid or unrecognized response"},
    {12156, "The redirection requires user confirmation."},
    {12157, "An error occurred in the secure channel support"},
    {12163, "The Internet connection has been lost."},
    {12169, "The certificate is invalid."},
    {12170, "The certificate has been revoked."},
    {12175, "A security error occurred"},
};

template <size_t N>
constexpr bool sortedByCode(const MessageText (&table)[N]) {
    for (size_t i = 1; i < N; ++i)
        if (table[i - 1].code >= table[i].code)
            return false;
    return true;
}
static_assert(sortedByCode(kSystemTexts) && sortedByCode(kInternetTexts), "the lookup is a binary search");

template <size_t N>
const char* lookUp(const MessageText (&table)[N], unsigned long code) {
    const MessageText* end = table + N;
    const MessageText* found =
        std::lower_bound(table, end, code, [](const MessageText& entry, unsigned long wanted) { return entry.code < wanted; });
    return found != end && found->code == code ? found->text : nullptr;
}

} // namespace

bool formatSystemMessage(unsigned long code, bool internetModule, std::string& text) {
    const char* found = internetModule ? lookUp(kInternetTexts, code) : nullptr;
    if (!found)
        found = lookUp(kSystemTexts, code);
    if (!found) {
        setLastError(ERROR_MR_MID_NOT_FOUND_VALUE);
        return false;
    }
    text = std::string(found) + "\r\n";
    return true;
}

} // namespace Ostrel::Host
