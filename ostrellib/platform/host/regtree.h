#pragma once

// The keys and values of one registry hive in memory, built from the sections of its file
// (host/regformat.h) and printed back into that form. Pure rules, no operating-system calls: the
// store (host/regstore_linux.cpp) keeps one tree per hive file, and the tests check build and print
// by tables of hive texts.
//
// - Key and value names are compared through host/casefold.h and keep the case that created them.
//   Sub-keys are kept in the order of their folded names, values in the order they were created.
// - Building applies the file's sections in order: repeated sections merge, "[-path]" deletes the
//   key with everything below it, "name"=- deletes a value. A section that names another root, the
//   deletion of the root itself, a key name over 255 units or a key deeper than 512 levels below
//   its root is an error on that section's line, and the section is skipped.
// - Printing writes the header, then every key in tree order, parents before their sub-keys; the
//   root gets a section of its own only when it holds values.

#include "ostrellib/platform/host/regformat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Ostrel::Host::RegTree {

using RegFormat::Value;

// The five hives, in the order of the predefined root handles: the root key's name, and the name
// of its file in the registry folder.
inline constexpr int HiveCount = 5;
inline constexpr int CurrentUserHive = 1;
inline constexpr int LocalMachineHive = 2;
inline constexpr const char16_t* RootNames[HiveCount] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER",
                                                         u"HKEY_LOCAL_MACHINE", u"HKEY_USERS", u"HKEY_CURRENT_CONFIG"};
inline constexpr const char* HiveFiles[HiveCount] = {"HKEY_CLASSES_ROOT.reg", "HKEY_CURRENT_USER.reg",
                                                     "HKEY_LOCAL_MACHINE.reg", "HKEY_USERS.reg",
                                                     "HKEY_CURRENT_CONFIG.reg"};

inline constexpr std::size_t MaxKeyNameLength = 255;
inline constexpr std::size_t MaxKeyDepth = 512; // levels below the root, as on Windows

// One key: its values and sub-keys.
struct Node {
    std::u16string name;   // as created
    std::u16string folded; // through the case map
    std::vector<Value> values;                   // in the order they were created
    std::vector<std::unique_ptr<Node>> children; // ordered by folded name

    // The sub-key of that folded name; nullptr when there is none.
    Node* child(std::u16string_view foldedName);
    // The sub-key of that name, made when missing (an existing one keeps its case).
    Node* addChild(std::u16string_view childName);
    // Removes the sub-key of that folded name with everything below it; false when there is none.
    bool removeChild(std::u16string_view foldedName);

    // The value of that name, compared without case; nullptr when there is none.
    Value* value(std::u16string_view valueName);
    // Sets the value; an existing one keeps its name's case and its place.
    void putValue(std::u16string_view valueName, std::uint32_t type, std::vector<std::uint8_t> data);
    bool eraseValue(std::u16string_view valueName);

private:
    std::vector<std::unique_ptr<Node>>::iterator lowerBound(std::u16string_view foldedName);

    // folded value name -> position, made once a key has many values (a hive with thousands of
    // values in one key must not build in quadratic time)
    std::unordered_map<std::u16string, std::size_t> m_valueIndex;
    bool m_indexed = false;
};

// A root key of that name with nothing in it.
Node emptyRoot(std::u16string_view rootName);

// Splits a sub-key path into its levels, which end at the first zero unit. One trailing "\" is
// allowed; an empty level is not (ERROR_BAD_PATHNAME). Answers a Windows error code.
long splitPath(std::u16string_view subKey, std::vector<std::u16string>& levels);

// The levels through the case map.
std::vector<std::u16string> foldAll(const std::vector<std::u16string>& levels);

// The key reached from root through the first count folded levels; nullptr when one is missing.
Node* find(Node& root, const std::vector<std::u16string>& folded, std::size_t count);

// The tree of the hive of that root from the sections of its file. Faults of a section are added
// to errors (see above); everything else is built.
Node build(std::u16string_view rootName, const RegFormat::ParseResult& parsed, std::vector<RegFormat::Error>& errors);

// The whole text of the hive's file.
std::string print(const Node& root);

// A hash of the key with its values and everything below it: it changes with any change there.
std::uint64_t changeStamp(const Node& key);

} // namespace Ostrel::Host::RegTree
