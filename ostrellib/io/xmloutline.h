#pragma once

// The nesting check of XmlReaderNode: a walk over the text along the parser's grammar that builds
// nothing. The parser recurses once per level of elements, so the reader refuses, before parsing,
// any text that nests deeper than it allows; on the way the walk takes the outline of the element
// tree, which the reader lays its nodes out from.
//
// The walk mirrors rapidxml 1.13 (Debian's librapidxml-dev 1.13-3) parsing with flags 0 and takes
// its character classes from that parser's own lookup tables. Another rapidxml release must be
// checked against it; fuzz/xmlfuzz.cpp compares the two on every input, for several bounds.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/stack.h"

#include <cstdint>

namespace Ostrel::Detail {

// The shape of a text's element tree: how many element children each element has, in document
// order, and how many top-level elements there are.
struct XmlOutline {
    Stack<int32_t> childCounts;
    int32_t topLevel = 0;
};

// Walks the zero-terminated UTF-8 text and answers where the first element opens that lies deeper
// than maxDepth elements (null when none does). An element written self-closing costs the parser no
// further level, so it may stand one level below maxDepth. Wherever the parser would report a syntax
// error the walk stops: the parser fails there too, before it can get any deeper. outline gets the
// tree up to where the walk ended, which is the parser's whole tree for a text that parses.
OSTRELLIB_API const char* findXmlTooDeep(const char* text, int maxDepth, XmlOutline& outline);

} // namespace Ostrel::Detail
