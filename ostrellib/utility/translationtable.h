#pragma once

// Ostrel::TranslationTable: the process-wide table of user-interface texts in the current language.
//
//     TranslationTable& table = TranslationTable::getInstance();
//     table.registerResource(*WinApi::getFileResourceData(nullptr, u"Translations"));
//     table.switchLanguage(u"German");
//     label = table.getLocalized(u"InstallButton");   // the key itself when there is no text
//
// Translations are CSV texts (files, or bytes built into the program; byte-order mark decides the
// encoding, else UTF-8): the first row names the languages from its second field on, the first
// column holds the keys, and for the current language each row gives the key's text. The table
// keeps only the current language's texts, sorted by key; a text read later replaces an earlier
// one for the same key, also with an empty text. A text without rows changes nothing; a header
// without the current language gives every key of that text an empty text. A header that names a
// language twice takes the later column.
//
// switchLanguage reads every registered file again and then every registered resource, so after a
// switch resources win over files whatever the order they were registered in. A registered text
// that can no longer be read (a file that went away, bytes that do not decode) makes switchLanguage
// throw, but only after all the others have been read and the callbacks told.
//
// Language names and keys are ordered by plain comparison of UTF-16 code units, so "English" and
// "German" come before "español". The list always holds "English", the initial language.
//
// Callbacks are held weakly: one stays registered while its owner keeps a copy of the Function.
// A callback may register another while it is told of a change; the new one gets its first call
// at once and hears of the next change.
//
// No lock: the table belongs to one thread at a time (the user interface's). Resources are kept as
// views: their bytes must stay valid while the table lives.

#include "ostrellib/common/api.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/common/function.h"
#include "ostrellib/common/object.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <cstdint>

namespace Ostrel {

namespace Io {
class BinaryInputStream;
} // namespace Io

class OSTRELLIB_API TranslationTable : public Noncopyable {
public:
    using Callback = Function<void(const TranslationTable&)>;

    // The single instance, made on the first call.
    static TranslationTable& getInstance();

    // The key's text in the current language; the key itself when it has none or an empty one.
    String getLocalized(const String& key) const;
    // Every language named by a header read so far, and "English"; valid until the next text is read.
    ArrayView<const String> getLanguageList() const;
    const String& getCurrentLanguage() const;

    // Does nothing for the current language. Otherwise empties the table and reads every registered
    // text again for the new language (which need not be in the list), then tells the callbacks.
    void switchLanguage(const String& language);

    // Records the file, reads it and tells the callbacks. A file that cannot be read throws
    // Exception::fileAccess, and stays recorded.
    void registerFile(const Io::Path& path);
    // The same for bytes in memory, which are not copied.
    void registerResource(ArrayView<const uint8_t> bytes);

    // Drops callbacks whose owners have gone, adds this one and calls it once.
    void registerCallback(const Callback& callback);

    // Destroys the instance; the next getInstance makes a fresh one. For the library's shut-down
    // and unload.
    static void shutdown();

private:
    using CallbackTarget = Detail::IWrapperFunction<void(const TranslationTable&)>;

    struct Entry {
        String key;
        String text;
    };

    TranslationTable();
    ~TranslationTable();

    void readText(AutoPtr<Io::BinaryInputStream>&& source);
    void readFile(const Io::Path& path);
    void readResource(ArrayView<const uint8_t> bytes);
    void notifyCallbacks();

    Stack<String> m_languages;
    String m_currentLanguage;
    Stack<Entry> m_entries;
    Stack<String> m_files;
    Stack<ArrayView<const uint8_t>> m_resources;
    Stack<WeakPtr<CallbackTarget>> m_callbacks;
};

} // namespace Ostrel
