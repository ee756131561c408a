/*
 * Turns the parsed sections of a hive file into a tree of keys, and such a tree back into text or
 * a hash. A path is split into levels, folded, then walked level by level through binary searches.
 * build applies the sections in file order to one root through the Node methods, while print and
 * changeStamp walk the tree depth first without changing it. Children stay sorted by folded name;
 * values keep insertion order beside an index built on demand.
 */
#include "ostrellib/platform/host/regtree.h"

#include "ostrellib/platform/host/casefold.h"
#include "ostrellib/platform/host/winerror.h"

#include <algorithm>

namespace Ostrel::Host::RegTree {

// Gives the first child whose folded name is not less than the key: the place to look for a match
// and also the place to insert.
std::vector<std::unique_ptr<Node>>::iterator Node::lowerBound(std::u16string_view foldedName) {
    return std::lower_bound(children.begin(), children.end(), foldedName,
                            [](const std::unique_ptr<Node>& node, std::u16string_view k) { return node->folded < k; });
}

Node* Node::child(std::u16string_view foldedName) {
    auto it = lowerBound(foldedName);
    return it != children.end() && (*it)->folded == foldedName ? it->get() : nullptr;
}

Node* Node::addChild(std::u16string_view childName) {
    std::u16string key = foldCase(childName);
    // The iterator stays valid down to the insert because nothing in between touches children. The
    // returned pointer outlives later inserts, since the vector moves the unique_ptrs and not the
    // nodes.
    auto it = lowerBound(key);
    if (it != children.end() && (*it)->folded == key)
        return it->get();
    auto node = std::make_unique<Node>();
    node->name = std::u16string(childName);
    node->folded = std::move(key);
    return children.insert(it, std::move(node))->get();
}

bool Node::removeChild(std::u16string_view foldedName) {
    auto it = lowerBound(foldedName);
    if (it == children.end() || (*it)->folded != foldedName)
        return false;
    children.erase(it);
    return true;
}

// Small keys are scanned; from 16 values on, the first lookup builds a map from folded name to
// position. The pointer aims into values, so adding or erasing a value can invalidate it.
Value* Node::value(std::u16string_view valueName) {
    if (values.size() < 16 && !m_indexed) {
        for (Value& entry : values)
            if (equalFolded(entry.name, valueName))
                return &entry;
        return nullptr;
    }
    if (!m_indexed) {
        m_valueIndex.clear();
        for (std::size_t i = 0; i < values.size(); ++i)
            m_valueIndex.emplace(foldCase(values[i].name), i);
        m_indexed = true;
    }
    auto it = m_valueIndex.find(foldCase(valueName));
    return it == m_valueIndex.end() ? nullptr : &values[it->second];
}

void Node::putValue(std::u16string_view valueName, std::uint32_t type, std::vector<std::uint8_t> data) {
    if (Value* existing = value(valueName)) {
        existing->type = type;
        existing->data = std::move(data);
        return;
    }
    values.push_back(Value{std::u16string(valueName), type, std::move(data)});
    // The new value's position is the old count: with 20 values indexed, the 21st is entered as
    // 20. Without this step the next put of that name would add a duplicate.
    if (m_indexed)
        m_valueIndex.emplace(foldCase(valueName), values.size() - 1);
}

bool Node::eraseValue(std::u16string_view valueName) {
    Value* existing = value(valueName);
    if (!existing)
        return false;
    values.erase(values.begin() + (existing - values.data()));
    // Values behind the erased one move down by one, so the stored positions no longer fit. A
    // later lookup scans, or builds the index again when 16 or more remain.
    m_indexed = false;
    m_valueIndex.clear();
    return true;
}

Node emptyRoot(std::u16string_view rootName) {
    Node root;
    root.name = std::u16string(rootName);
    root.folded = foldCase(root.name);
    return root;
}

long splitPath(std::u16string_view subKey, std::vector<std::u16string>& levels) {
    levels.clear();
    std::u16string_view path = subKey.substr(0, subKey.find(u'\0'));
    // "A\B\" gives A and B; "\" alone becomes empty and succeeds with no levels; "\A" fails on its
    // empty first level.
    if (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    if (path.empty())
        return ERROR_SUCCESS_CODE;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find(u'\\', start);
        std::u16string level(path.substr(start, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - start));
        if (level.empty())
            return ERROR_BAD_PATHNAME_CODE;
        levels.push_back(std::move(level));
        if (slash == std::u16string_view::npos)
            return ERROR_SUCCESS_CODE;
        start = slash + 1;
    }
}

std::vector<std::u16string> foldAll(const std::vector<std::u16string>& levels) {
    std::vector<std::u16string> folded;
    folded.reserve(levels.size());
    for (const std::u16string& level : levels)
        folded.push_back(foldCase(level));
    return folded;
}

// A count of 0 gives root itself; one less than the number of levels gives the last key's parent.
// count must not exceed folded.size().
Node* find(Node& root, const std::vector<std::u16string>& folded, std::size_t count) {
    Node* node = &root;
    for (std::size_t i = 0; node && i < count; ++i)
        node = node->child(folded[i]);
    return node;
}

Node build(std::u16string_view rootName, const RegFormat::ParseResult& parsed, std::vector<RegFormat::Error>& errors) {
    Node root = emptyRoot(rootName);
    for (const RegFormat::Section& section : parsed.sections) {
        const std::size_t slash = section.path.find(u'\\');
        const std::u16string_view sectionRoot = std::u16string_view(section.path).substr(0, slash);
        if (!equalFolded(sectionRoot, root.name)) {
            errors.push_back({section.line, "key outside this hive: " + RegFormat::lossyUtf8(section.path)});
            continue;
        }
        std::vector<std::u16string> levels;
        if (slash != std::u16string::npos)
            splitPath(std::u16string_view(section.path).substr(slash + 1), levels);
        if (section.remove) {
            if (levels.empty()) {
                errors.push_back({section.line, "the root key cannot be deleted"});
                continue;
            }
            // Walks to the parent of the key to delete: for A\B\C the loop stops at B. Nothing is
            // created on the way, and a missing key is no error.
            Node* parent = &root;
            for (std::size_t i = 0; parent && i + 1 < levels.size(); ++i)
                parent = parent->child(foldCase(levels[i]));
            if (parent)
                parent->removeChild(foldCase(levels.back()));
            continue;
        }
        // Both limits are checked before the first addChild, so a rejected section leaves no
        // partial path behind.
        bool tooLong = false;
        for (const std::u16string& level : levels)
            tooLong = tooLong || level.size() > MaxKeyNameLength;
        if (tooLong) {
            errors.push_back({section.line, "key name longer than 255 characters"});
            continue;
        }
        if (levels.size() > MaxKeyDepth) {
            errors.push_back({section.line, "key deeper than 512 levels"});
            continue;
        }
        Node* node = &root;
        for (const std::u16string& level : levels)
            node = node->addChild(level);
        // Values are set before the removals, so a name in both lists ends up deleted.
        for (const Value& value : section.values)
            node->putValue(value.name, value.type, value.data);
        for (const std::u16string& removed : section.removedValues)
            node->eraseValue(removed);
    }
    return root;
}

namespace {

// One path buffer serves the whole walk: a call appends its own name and cuts back to the old
// length before returning, so siblings start from the same parent path.
void printNode(std::string& out, std::u16string& path, const Node& node, bool isRoot) {
    const std::size_t length = path.size();
    if (!isRoot) {
        path += u'\\';
        path += node.name;
    }
    if (!isRoot || !node.values.empty())
        RegFormat::printKey(out, path, node.values);
    for (const auto& child : node.children)
        printNode(out, path, *child, false);
    path.resize(length);
}

void hashBytes(std::uint64_t& hash, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 0x100000001b3ull;
    }
}

void hashNode(std::uint64_t& hash, const Node& node) {
    const std::uint64_t counts[2] = {node.values.size(), node.children.size()};
    hashBytes(hash, node.name.data(), node.name.size() * 2);
    hashBytes(hash, counts, sizeof counts);
    for (const Value& value : node.values) {
        // Lengths are hashed ahead of the bytes, so name "ab" with data "c" and name "a" with data
        // "bc" feed different input.
        const std::uint64_t header[3] = {value.name.size(), value.type, value.data.size()};
        hashBytes(hash, header, sizeof header);
        hashBytes(hash, value.name.data(), value.name.size() * 2);
        hashBytes(hash, value.data.data(), value.data.size());
    }
    for (const auto& child : node.children)
        hashNode(hash, *child);
}

} // namespace

std::string print(const Node& root) {
    std::string out;
    RegFormat::printHeader(out);
    std::u16string path = root.name;
    printNode(out, path, root, true);
    return out;
}

std::uint64_t changeStamp(const Node& key) {
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    hashNode(hash, key);
    return hash;
}

} // namespace Ostrel::Host::RegTree
