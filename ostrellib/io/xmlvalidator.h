#pragma once

// XmlValidator: checks a parsed XML tree one level at a time against lists stated inline by the
// caller, and reports the first violation as one Exception that names the kind of file, the file,
// what is wrong and the path of elements down to the element concerned.
//
//     XmlValidator validator{String(u"curve"), file};
//     validator.validateChildren(*curve, {{u"point", 2, 1000, XY_VECTOR}, {u"interpolation"}});
//     validator.validateAttributes(*curve, {{u"version", INTEGER | MANDATORY}});
//     if (!known(mode)) validator.fail(*curve, String(u"Unknown mode"));
//
// Names in the lists match without regard to case (towlower per unit); the first record of a name
// wins. Value kinds are checked on the trimmed, lower-cased text. Nothing descends by itself: the
// caller checks the levels that have structure of their own. The validator keeps no state.

#include "ostrellib/common/api.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/xmlnode.h"

#include <cstdint>
#include <initializer_list>

namespace Ostrel {

enum XmlValidatorFlag : uint32_t {
    EMPTY = 0x1,
    NON_EMPTY = 0x2,
    FLOAT = 0x4,
    INTEGER = 0x8,
    RGB_COLOR = 0x10,
    XY_VECTOR = 0x20,
    XYZ_VECTOR = 0x40,
    BOOL = 0x80,
    // On child records and validateNode: no child elements.
    LEAF = 0x100,
    // On child records and validateNode: no attributes.
    NO_ATTRIBUTES = 0x200,
    // On attribute records: the attribute must be there.
    MANDATORY = 0x400,
};
OSTREL_FLAG_OPERATORS(XmlValidatorFlag)

struct XmlValidator {
    struct AllowedAttribute {
        AllowedAttribute(const String& attributeName, Flags<XmlValidatorFlag> attributeFlags = {})
            : name(attributeName), flags(attributeFlags) {}
        AllowedAttribute(const char16_t* attributeName, Flags<XmlValidatorFlag> attributeFlags = {})
            : name(attributeName), flags(attributeFlags) {}

        String name;
        Flags<XmlValidatorFlag> flags;
    };

    struct AllowedChild {
        AllowedChild(const String& childName, int32_t min = 0, int32_t max = 2147483647,
                     Flags<XmlValidatorFlag> childFlags = {})
            : name(childName), minCount(min), maxCount(max), flags(childFlags) {}
        AllowedChild(const char16_t* childName, int32_t min = 0, int32_t max = 2147483647,
                     Flags<XmlValidatorFlag> childFlags = {})
            : name(childName), minCount(min), maxCount(max), flags(childFlags) {}

        String name;
        int32_t minCount;
        int32_t maxCount;
        Flags<XmlValidatorFlag> flags;
    };

    // The text between "ERROR in " and " file: " in the messages.
    String fileType;
    // Shown in the messages in its generic form.
    Io::Path filePath;

    // Names, value kinds, mandatory ones present, none twice.
    OSTRELLIB_API void validateAttributes(const XmlReaderNode& element, std::initializer_list<AllowedAttribute> allowed) const;
    // Names, counts, and validateNode of each known child with its record's flags.
    OSTRELLIB_API void validateChildren(const XmlReaderNode& element, std::initializer_list<AllowedChild> allowed) const;
    // LEAF, NO_ATTRIBUTES and the value kinds on the element itself.
    OSTRELLIB_API void validateNode(const XmlReaderNode& element, Flags<XmlValidatorFlag> flags) const;
    // Throws the framed message for the element.
    [[noreturn]] OSTRELLIB_API void fail(const XmlReaderNode& element, const String& message) const;
};

} // namespace Ostrel
