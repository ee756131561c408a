/*
 * Checks elements of a parsed XML tree against rules the caller passes in and throws an Exception
 * at the first violation. The lists of allowed attributes or children become a sorted table with a
 * counter per name; the element's real ones are looked up in it and counted, and the limits are
 * tested once the counting is done. Texts are judged by one shared function that names the kind
 * they fail. Children have their own value and flags checked, but the walk goes no deeper, so the
 * caller descends itself. Error messages carry the file and the path of elements down to the
 * culprit.
 */
#include "ostrellib/io/xmlvalidator.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/utility/regexp.h"

#include <cwctype>
#include <utility>

namespace Ostrel {

namespace {

wint_t lowered(char16_t unit) { return std::towlower(wint_t(unit)); }

// The order of the allowed-name table: unit by unit through towlower over the shorter length,
// then the shorter name first.
bool lessFolded(const String& a, const String& b) {
    const int common = a.getLength() < b.getLength() ? a.getLength() : b.getLength();
    // A difference within the common length decides; otherwise the lengths do, so "ab" comes
    // before "Abc".
    for (int i = 0; i < common; ++i) {
        const wint_t x = lowered(a[i]);
        const wint_t y = lowered(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.getLength() < b.getLength();
}

// Two names are the same key when neither sorts before the other, that is, when they have equal
// length and equal units after towlower.
bool sameKey(const String& a, const String& b) { return !lessFolded(a, b) && !lessFolded(b, a); }

template <typename Record>
struct TableEntry {
    // count is how often the name was met in the element under test; makeTable starts it at 0.
    Record record;
    int32_t count;
};

// The records by name in table order; of records with the same key the first one stays.
template <typename Record>
Stack<TableEntry<Record>> makeTable(std::initializer_list<Record> records) {
    Stack<TableEntry<Record>> table;
    for (const Record& record : records) {
        // Finds the first entry that does not sort before the new name. That is the insertion
        // place and also the only place where an equal key can be.
        int64_t at = 0;
        while (at < table.size && lessFolded(table[at].record.name, record.name)) {
            ++at;
        }
        if (at < table.size && sameKey(table[at].record.name, record.name)) {
            continue;
        }
        // Appends and then swaps down to the place found: b into a, c has at = 1, so a, c, b
        // becomes a, b, c.
        table.push(TableEntry<Record>{record, 0});
        for (int64_t i = table.size - 1; i > at; --i) {
            std::swap(table[i], table[i - 1]);
        }
    }
    return table;
}

// The pointer leads into the table, so it holds only while the table does not change; the
// validators add no entries after makeTable.
template <typename Record>
TableEntry<Record>* find(Stack<TableEntry<Record>>& table, const String& name) {
    for (TableEntry<Record>& entry : table) {
        if (sameKey(entry.record.name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

template <typename Record>
String allowedList(const Stack<TableEntry<Record>>& table) {
    String list;
    for (int64_t i = 0; i < table.size; ++i) {
        if (i > 0) {
            list += String(u", ");
        }
        list += String(u"'") + table[i].record.name + String(u"'");
    }
    return list;
}

// A digit must come before the point: "5." and "-1.5e3" fit, ".5" does not.
const char16_t* const kNumber = u"[+-]?\\d+\\.?\\d*([eE][-+]?\\d+)?";

bool matches(const String& pattern, const String& text) { return bool(RegExp(pattern).match(text)); }

// For 2 this gives "^N[ ]+N$", with N the number pattern. The anchors make the whole text count,
// and only spaces may separate the numbers, not tabs or commas.
String numbers(int count) {
    String pattern(u"^");
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            pattern += String(u"[ ]+");
        }
        pattern += String(kNumber);
    }
    return pattern + String(u"$");
}

// The kind that the text fails, or null when every flag that is set holds.
const char16_t* failedKind(const String& text, Flags<XmlValidatorFlag> flags) {
    // The tests see a trimmed, lower-case copy, so " TRUE " passes as bool. The callers quote the
    // untouched text in their messages.
    String value(text);
    value.trim();
    value.toLowerCase();
    // The flags that are set must all hold, and the order of the tests decides which kind is
    // reported when several fail.
    if (flags.has(EMPTY) && !value.isEmpty()) {
        return u"empty";
    }
    if (flags.has(NON_EMPTY) && value.isEmpty()) {
        return u"non-empty";
    }
    // Digits only, without a sign: "42" passes, "-5" and the empty text fail.
    if (flags.has(INTEGER) && !matches(String(u"^\\d+$"), value)) {
        return u"integer";
    }
    if (flags.has(FLOAT) && !matches(numbers(1), value)) {
        return u"float";
    }
    if (flags.has(BOOL) && !(value == String(u"1") || value == String(u"0") || value == String(u"true") ||
                             value == String(u"false"))) {
        return u"bool ('true' or 'false')";
    }
    if (flags.has(RGB_COLOR) && !matches(numbers(3), value)) {
        return u"RGB color (3 floats)";
    }
    if (flags.has(XY_VECTOR) && !matches(numbers(2), value)) {
        return u"XY vector (2 floats)";
    }
    // The same pattern as for RGB_COLOR; only the kind named in the message differs.
    if (flags.has(XYZ_VECTOR) && !matches(numbers(3), value)) {
        return u"XYZ vector (3 floats)";
    }
    return nullptr;
}

String plural(int32_t count) { return count == 1 ? String() : String(u"s"); }

// "<name a="v">", with "[k]" when the node is the k-th (k >= 2) of its parent's children of that name.
String describe(const XmlReaderNode& node) {
    String text = String(u"<") + node.getName();
    node.enumerateAttributes([&text](const String& name, const String& value) {
        text += String(u" ") + name + String(u"=\"") + value + String(u"\"");
    });
    text += String(u">");
    if (const XmlReaderNode* parent = node.getParent()) {
        // Counts the siblings of the same name up to this node, recognised by its address, since
        // each element has one handle in the tree. The third one gets "[3]"; the first gets no
        // mark, even when others follow.
        int k = 0;
        for (const XmlReaderNode& sibling : parent->getAllChildren(node.getName())) {
            ++k;
            if (&sibling == &node) {
                break;
            }
        }
        if (k >= 2) {
            text += String(u"[") + toString(k) + String(u"]");
        }
    }
    return text;
}

} // namespace

// Leaves only by throwing. The validators rely on it: they use a looked-up entry after a failed
// null check without returning first.
void XmlValidator::fail(const XmlReaderNode& element, const String& message) const {
    String path = describe(element);
    for (const XmlReaderNode* current = &element;;) {
        const XmlReaderNode* parent = current->getParent();
        // A parent that has no parent itself is the node built from text, which stands for the
        // document and does not belong in the path.
        if (parent == nullptr || parent->getParent() == nullptr || parent->getName().isEmpty()) {
            break;
        }
        // Indents what is already there before the parent goes on top. For c in b in a: "<c>"
        // becomes "<b>" with c 3 spaces in, then "<a>" with b 3 and c 6 spaces in.
        path.replaceAll(String(u"\n"), String(u"\n   "));
        path = describe(*parent) + String(u"\n   ") + path;
        current = parent;
    }
    throw Exception(String(u"ERROR in ") + fileType + String(u" file: ") + message + String(u"\n") +
                    String(u"File name: ") + filePath.genericStr() + String(u"\n") + String(u"XML tree path:\n") + path);
}

void XmlValidator::validateNode(const XmlReaderNode& element, Flags<XmlValidatorFlag> flags) const {
    // Shape comes before value, so an element that breaks both is reported for its children or
    // attributes.
    if (flags.has(LEAF) && element.getNumChildren() > 0) {
        fail(element, String(u"Element expected to be leaf, instead it has ") + toString(element.getNumChildren()) +
                          String(u" children"));
    }
    if (flags.has(NO_ATTRIBUTES) && element.getNumAttributes() > 0) {
        fail(element, String(u"Element cannot have attributes, instead it has ") + toString(element.getNumAttributes()));
    }
    const String value = element.getValue();
    if (const char16_t* kind = failedKind(value, flags)) {
        fail(element, String(u"Element value mismatch. Expected ") + String(kind) + String(u", got: '") + value +
                          String(u"'"));
    }
}

void XmlValidator::validateAttributes(const XmlReaderNode& element, std::initializer_list<AllowedAttribute> allowed) const {
    Stack<TableEntry<AllowedAttribute>> table = makeTable(allowed);
    element.enumerateAttributes([&](const String& name, const String& value) {
        TableEntry<AllowedAttribute>* entry = find(table, name);
        // Names are matched without regard to case, and one that is not in the table ends the
        // validation.
        if (entry == nullptr) {
            fail(element, String(u"Unknown atrribute: '") + name + String(u"', allowed attributes: ") + allowedList(table));
        }
        ++entry->count;
        if (const char16_t* kind = failedKind(value, entry->record.flags)) {
            fail(element, String(u"Atribute '") + name + String(u"' value mismatch. Expected ") + String(kind) +
                              String(u", got: '") + value + String(u"'"));
        }
    });
    // Missing and repeated attributes show only after all have been counted. As the table folds
    // case, id and ID in one element make a count of 2.
    for (const TableEntry<AllowedAttribute>& entry : table) {
        if (entry.record.flags.has(MANDATORY) && entry.count == 0) {
            fail(element, String(u"Missing mandatory attribute: '") + entry.record.name + String(u"'"));
        }
        if (entry.count > 1) {
            fail(element, String(u"There is more than 1 attribute of type '") + entry.record.name + String(u"': ") +
                              toString(entry.count) + String(u" are present"));
        }
    }
}

void XmlValidator::validateChildren(const XmlReaderNode& element, std::initializer_list<AllowedChild> allowed) const {
    Stack<TableEntry<AllowedChild>> table = makeTable(allowed);
    element.enumerateChildren([&](const XmlReaderNode& child) {
        const String name = child.getName();
        TableEntry<AllowedChild>* entry = find(table, name);
        if (entry == nullptr) {
            fail(element, String(u"Unknown child element: '") + name + String(u"', allowed children: ") + allowedList(table));
        }
        ++entry->count;
        // Runs while the children are being counted, so a bad child is reported before a wrong
        // number of children.
        validateNode(child, entry->record.flags);
    });
    for (const TableEntry<AllowedChild>& entry : table) {
        const AllowedChild& record = entry.record;
        // A minCount of 0 makes the child optional. The limits are tested in table order, so the
        // first name in that order with a wrong count is the one reported.
        if (record.minCount > entry.count) {
            fail(element, String(u"Missing mandatory child element(s) '") + record.name + String(u"': required at least ") +
                              toString(record.minCount) + String(u" element") + plural(record.minCount) +
                              String(u", but only ") + toString(entry.count) + String(u" are present"));
        }
        if (record.maxCount < entry.count) {
            fail(element, String(u"Too many child elements of type '") + record.name + String(u"': required at most ") +
                              toString(record.maxCount) + String(u" element") + plural(record.maxCount) +
                              String(u", but ") + toString(entry.count) + String(u" are present"));
        }
    }
}

} // namespace Ostrel
