// libFuzzer target: any bytes registered as a translation text, then language switches and lookups.
// Registering and switching end in success or an Ostrel::Exception; afterwards the language list is
// sorted, unique and holds "English", and every key of the text gives the text that its last row
// gives (so the entries are sorted and their keys unique, or the lookups would miss). The table
// keeps a view of the bytes, so it is shut down before they go.

#include "ostrellib/common/exception.h"
#include "ostrellib/io/csv.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/io/textstream.h"
#include "ostrellib/utility/translationtable.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

using namespace Ostrel;

namespace {

// Key and text per key, for the language, as the table must read the text; nothing when the bytes
// do not decode.
bool expectedTexts(const uint8_t* data, size_t size, const String& language, std::map<String, String>& texts) {
    texts.clear();
    try {
        Io::CsvReader reader(AutoPtr<Io::TextInputStream>(new Io::TextInputStream(
            AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(data, int64_t(size))), Io::DETECT_ENCODING,
            Io::TextInputStream::LINE_ENDS_AS_LF)));
        const Optional<Stack<String>> header = reader.readRow();
        if (!header)
            return true;
        int64_t column = -1;
        for (int64_t c = 1; c < header->size; ++c)
            if ((*header)[c] == language)
                column = c;
        while (Optional<Stack<String>> row = reader.readRow())
            if (!row->isEmpty())
                texts[(*row)[0]] = column >= 0 && column < row->size ? (*row)[column] : String();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void check(const TranslationTable& table, const std::map<String, String>& texts) {
    const ArrayView<const String> languages = table.getLanguageList();
    bool english = false;
    for (int64_t i = 0; i < languages.count; ++i) {
        if (i > 0 && !(languages.data[i - 1] < languages.data[i]))
            __builtin_trap();
        english = english || languages.data[i] == String(u"English");
    }
    if (!english)
        __builtin_trap();
    for (const auto& [key, text] : texts)
        if (!(table.getLocalized(key) == (text.isEmpty() ? key : text)))
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TranslationTable& table = TranslationTable::getInstance();
    int calls = 0;
    const TranslationTable::Callback callback = [&calls](const TranslationTable&) { ++calls; };
    table.registerCallback(callback);
    std::map<String, String> texts;
    const bool decodes = expectedTexts(data, size, String(u"English"), texts);
    try {
        table.registerResource(ArrayView<const uint8_t>(data, int64_t(size)));
        if (!decodes)
            __builtin_trap();
    } catch (const Exception&) {
        if (decodes)
            __builtin_trap();
    }
    check(table, texts);
    for (const String& language : {String(u"German"), String(u"English"), String(u"")}) {
        const int before = calls;
        try {
            table.switchLanguage(language);
        } catch (const Exception&) {
        }
        if (calls != before + 1) // told even when the text could not be read
            __builtin_trap();
        expectedTexts(data, size, language, texts);
        check(table, texts);
    }
    TranslationTable::shutdown();
    return 0;
}
