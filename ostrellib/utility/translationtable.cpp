#include "ostrellib/utility/translationtable.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/csv.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/io/textstream.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace Ostrel {

namespace {

constinit TranslationTable* g_instance = nullptr;

// Moves the last element of the Stack to index, the elements from there on up by one.
template <typename T>
void moveLastTo(Stack<T>& stack, int64_t index) {
    std::rotate(stack.begin() + index, stack.end() - 1, stack.end());
}

} // namespace

TranslationTable::TranslationTable() : m_languages{String(u"English")}, m_currentLanguage(u"English") {}

TranslationTable::~TranslationTable() = default;

TranslationTable& TranslationTable::getInstance() {
    if (!g_instance)
        g_instance = new TranslationTable;
    return *g_instance;
}

void TranslationTable::shutdown() { delete std::exchange(g_instance, nullptr); }

String TranslationTable::getLocalized(const String& key) const {
    const Entry* found = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                          [](const Entry& entry, const String& k) { return entry.key < k; });
    if (found != m_entries.end() && found->key == key && !found->text.isEmpty())
        return found->text;
    return key;
}

ArrayView<const String> TranslationTable::getLanguageList() const { return ArrayView<const String>(m_languages); }

const String& TranslationTable::getCurrentLanguage() const { return m_currentLanguage; }

void TranslationTable::readText(AutoPtr<Io::BinaryInputStream>&& source) {
    // The whole text is decoded before anything changes, so a text that fails to decode leaves
    // the table as it was.
    Io::CsvReader reader(AutoPtr<Io::TextInputStream>(
        new Io::TextInputStream(std::move(source), Io::DETECT_ENCODING, Io::TextInputStream::LINE_ENDS_AS_LF)));
    const Optional<Stack<String>> header = reader.readRow();
    if (!header)
        return;
    int64_t column = -1;
    for (int64_t c = 1; c < header->size; ++c) {
        const String& language = (*header)[c];
        String* place = std::lower_bound(m_languages.begin(), m_languages.end(), language);
        if (place == m_languages.end() || !(*place == language)) {
            const int64_t index = place - m_languages.begin();
            m_languages.push(language);
            moveLastTo(m_languages, index);
        }
        if (language == m_currentLanguage)
            column = c;
    }
    while (Optional<Stack<String>> row = reader.readRow()) {
        if (row->isEmpty())
            continue;
        String& key = (*row)[0];
        String text = column >= 0 && column < row->size ? std::move((*row)[column]) : String();
        Entry* place = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                        [](const Entry& entry, const String& k) { return entry.key < k; });
        if (place != m_entries.end() && place->key == key) {
            place->text = std::move(text);
            continue;
        }
        const int64_t index = place - m_entries.begin();
        m_entries.push(Entry{std::move(key), std::move(text)});
        moveLastTo(m_entries, index);
    }
}

void TranslationTable::readFile(const Io::Path& path) {
    readText(AutoPtr<Io::BinaryInputStream>(new Io::FileInputStream(path)));
}

void TranslationTable::readResource(ArrayView<const uint8_t> bytes) {
    readText(AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(bytes.data, bytes.count)));
}

void TranslationTable::notifyCallbacks() {
    // A callback may register another, which changes the list: walk a copy of it.
    const Stack<WeakPtr<CallbackTarget>> callbacks = m_callbacks;
    for (const WeakPtr<CallbackTarget>& weak : callbacks) {
        if (SharedPtr<CallbackTarget> callback = weak.lock())
            callback->invoke(*this);
    }
}

void TranslationTable::switchLanguage(const String& language) {
    if (language == m_currentLanguage)
        return;
    m_currentLanguage = language;
    m_entries.clear();
    // One text that cannot be read must not cost the table all the others.
    std::exception_ptr firstFailure;
    for (const String& file : m_files) {
        try {
            readFile(Io::Path(file));
        } catch (const Exception&) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    for (const ArrayView<const uint8_t>& bytes : m_resources) {
        try {
            readResource(bytes);
        } catch (const Exception&) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    notifyCallbacks();
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void TranslationTable::registerFile(const Io::Path& path) {
    m_files.push(path.genericStr());
    readFile(path);
    notifyCallbacks();
}

void TranslationTable::registerResource(ArrayView<const uint8_t> bytes) {
    m_resources.push(bytes);
    readResource(bytes);
    notifyCallbacks();
}

void TranslationTable::registerCallback(const Callback& callback) {
    Stack<WeakPtr<CallbackTarget>> kept;
    for (const WeakPtr<CallbackTarget>& weak : m_callbacks)
        if (weak.lock())
            kept.push(weak);
    kept.push(callback.getWeakCallable());
    m_callbacks = std::move(kept);
    if (callback)
        callback(*this);
}

} // namespace Ostrel
