// The nesting check of the XML reader, step by step beside rapidxml 1.13's parse<0> (see
// xmloutline.h); each branch names the parser function whose steps it follows.

#include "ostrellib/io/xmloutline.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>

namespace Ostrel::Detail {

namespace {

using Tables = rapidxml::internal::lookup_tables<0>;

bool isWhitespace(char c) { return Tables::lookup_whitespace[uint8_t(c)] != 0; }
bool isNameUnit(char c) { return Tables::lookup_node_name[uint8_t(c)] != 0; }
bool isAttributeNameUnit(char c) { return Tables::lookup_attribute_name[uint8_t(c)] != 0; }

void skipWhitespace(const char*& p) {
    while (isWhitespace(*p)) {
        ++p;
    }
}

// Skips to just behind the terminator; false when the text ends first.
bool skipPast(const char*& p, const char* terminator) {
    const size_t length = std::strlen(terminator);
    while (std::strncmp(p, terminator, length) != 0) {
        if (*p == 0) {
            return false;
        }
        ++p;
    }
    p += length;
    return true;
}

// The outline while it is taken: the document-order numbers of the elements not closed yet.
struct OpenElements {
    XmlOutline& outline;
    Stack<int32_t> open;

    int depth() const { return int(open.size); }

    void opened(bool selfClosing) {
        const int32_t number = outline.childCounts.size;
        outline.childCounts.push(0);
        if (open.isEmpty()) {
            ++outline.topLevel;
        } else {
            ++outline.childCounts[open.back()];
        }
        if (!selfClosing) {
            open.push(number);
        }
    }
};

} // namespace

const char* findXmlTooDeep(const char* p, int maxDepth, XmlOutline& outline) {
    OpenElements elements{outline, {}};
    // parse_bom
    if (uint8_t(p[0]) == 0xEF && uint8_t(p[1]) == 0xBB && uint8_t(p[2]) == 0xBF) {
        p += 3;
    }
    for (;;) {
        const int depth = elements.depth();
        skipWhitespace(p);
        if (depth == 0) {
            // parse: the end, or text outside the document element (an error)
            if (*p != '<') {
                return nullptr;
            }
        } else if (*p == 0) {
            return nullptr;
        } else if (*p != '<') {
            // parse_and_append_data: entities never swallow a '<'
            p = std::strchr(p, '<');
            if (p == nullptr) {
                return nullptr;
            }
            continue;
        } else if (p[1] == '/') {
            // parse_node_contents: a closing tag, whose name is not compared
            p += 2;
            while (isNameUnit(*p)) {
                ++p;
            }
            skipWhitespace(p);
            if (*p != '>') {
                return nullptr;
            }
            ++p;
            elements.open.pop();
            continue;
        }
        // parse_node
        const char* tag = p;
        ++p;
        if (*p == '?') {
            // parse_xml_declaration, parse_pi: the search for "?>" starts behind the '?', so "<?>"
            // does not end there
            ++p;
            if (!skipPast(p, "?>")) {
                return nullptr;
            }
        } else if (*p == '!') {
            if (p[1] == '-' && p[2] == '-') {
                // parse_comment
                p += 3;
                if (!skipPast(p, "-->")) {
                    return nullptr;
                }
            } else if (std::strncmp(p + 1, "[CDATA[", 7) == 0) {
                // parse_cdata
                p += 8;
                if (!skipPast(p, "]]>")) {
                    return nullptr;
                }
            } else if (std::strncmp(p + 1, "DOCTYPE", 7) == 0 && isWhitespace(p[8])) {
                // parse_doctype
                p += 9;
                while (*p != '>') {
                    if (*p == 0) {
                        return nullptr;
                    }
                    if (*p == '[') {
                        ++p;
                        for (int brackets = 1; brackets > 0; ++p) {
                            if (*p == '[') {
                                ++brackets;
                            } else if (*p == ']') {
                                --brackets;
                            } else if (*p == 0) {
                                return nullptr;
                            }
                        }
                    } else {
                        ++p;
                    }
                }
                ++p;
            } else {
                // any other "<!", skipped up to '>'
                ++p;
                while (*p != '>') {
                    if (*p == 0) {
                        return nullptr;
                    }
                    ++p;
                }
                ++p;
            }
        } else {
            // parse_element, parse_node_attributes
            const char* name = p;
            while (isNameUnit(*p)) {
                ++p;
            }
            if (p == name) {
                return nullptr;
            }
            skipWhitespace(p);
            while (isAttributeNameUnit(*p)) {
                while (isAttributeNameUnit(*p)) {
                    ++p;
                }
                skipWhitespace(p);
                if (*p != '=') {
                    return nullptr;
                }
                ++p;
                skipWhitespace(p);
                const char quote = *p;
                if (quote != '\'' && quote != '"') {
                    return nullptr;
                }
                p = std::strchr(p + 1, quote); // entities never swallow the quote
                if (p == nullptr) {
                    return nullptr;
                }
                ++p;
                skipWhitespace(p);
            }
            if (*p == '>') {
                ++p;
                if (depth + 1 > maxDepth) {
                    return tag;
                }
                elements.opened(false);
            } else if (*p == '/' && p[1] == '>') {
                p += 2;
                elements.opened(true);
            } else {
                return nullptr;
            }
        }
    }
}

} // namespace Ostrel::Detail
