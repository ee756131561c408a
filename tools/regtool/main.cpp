// ostrel-reg: imports a .reg file into the emulated registry of $OSTREL_PREFIX, as the registry
// editor's import does, so that scripts can seed a machine (an installed 3ds Max release) on top of
// what a new machine already holds. Keys are created level by level; values are replaced.

#include "ostrellib/platform/host/regformat.h"
#include "ostrellib/platform/host/regstore.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Ostrel::Host;
using Registry::KeyHandle;

struct Root {
    std::u16string_view name;
    KeyHandle handle;
};

const Root kRoots[] = {
    {u"HKEY_CLASSES_ROOT", Registry::HKEY_CLASSES_ROOT},     {u"HKEY_CURRENT_USER", Registry::HKEY_CURRENT_USER},
    {u"HKEY_LOCAL_MACHINE", Registry::HKEY_LOCAL_MACHINE},   {u"HKEY_USERS", Registry::HKEY_USERS},
    {u"HKEY_CURRENT_CONFIG", Registry::HKEY_CURRENT_CONFIG},
};

std::string text(std::u16string_view value) { return RegFormat::lossyUtf8(value); }

// Opens the section's key for writing, creating each missing level; 0 on failure (reported).
KeyHandle openSection(const RegFormat::Section& section) {
    std::vector<std::u16string> levels;
    std::u16string_view path = section.path;
    while (!path.empty()) {
        const std::size_t cut = path.find(u'\\');
        levels.emplace_back(path.substr(0, cut));
        path = cut == std::u16string_view::npos ? std::u16string_view() : path.substr(cut + 1);
    }
    KeyHandle key = 0;
    for (const Root& root : kRoots) {
        if (!levels.empty() && levels.front() == root.name) {
            key = root.handle;
        }
    }
    if (key == 0) {
        std::fprintf(stderr, "ostrel-reg: line %zu: unknown root key in [%s]\n", section.line, text(section.path).c_str());
        return 0;
    }
    for (std::size_t i = 1; i < levels.size(); ++i) {
        KeyHandle next = 0;
        const long error = Registry::createKey(key, levels[i], Registry::KEY_ALL_ACCESS, &next);
        Registry::closeKey(key);
        if (error != 0) {
            std::fprintf(stderr, "ostrel-reg: cannot create [%s] (error %ld)\n", text(section.path).c_str(), error);
            return 0;
        }
        key = next;
    }
    return key;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "import") {
        std::fputs("usage: ostrel-reg import FILE.reg\n"
                   "  merges the keys and values of FILE.reg into the registry of $OSTREL_PREFIX\n",
                   stderr);
        return 2;
    }
    std::string bytes;
    if (std::FILE* in = std::fopen(argv[2], "rb")) {
        char block[65536];
        std::size_t count = 0;
        while ((count = std::fread(block, 1, sizeof block, in)) > 0) {
            bytes.append(block, count);
        }
        const bool failed = std::ferror(in) != 0;
        std::fclose(in);
        if (failed) {
            std::fprintf(stderr, "ostrel-reg: cannot read %s\n", argv[2]);
            return 2;
        }
    } else {
        std::fprintf(stderr, "ostrel-reg: cannot open %s\n", argv[2]);
        return 2;
    }
    const RegFormat::ParseResult parsed = RegFormat::parse(bytes);
    for (const RegFormat::Error& error : parsed.errors) {
        std::fprintf(stderr, "ostrel-reg: %s:%zu: %s\n", argv[2], error.line, error.message.c_str());
    }
    if (!parsed.errors.empty()) {
        return 2;
    }
    int status = 0;
    for (const RegFormat::Section& section : parsed.sections) {
        if (section.remove) {
            std::fprintf(stderr, "ostrel-reg: line %zu: key deletion is not supported\n", section.line);
            status = 2;
            continue;
        }
        const KeyHandle key = openSection(section);
        if (key == 0) {
            status = 2;
            continue;
        }
        for (const RegFormat::Value& value : section.values) {
            const long error = Registry::setValue(key, value.name, value.type, value.data.data(),
                                                  std::uint32_t(value.data.size()));
            if (error != 0) {
                std::fprintf(stderr, "ostrel-reg: cannot set \"%s\" in [%s] (error %ld)\n", text(value.name).c_str(),
                             text(section.path).c_str(), error);
                status = 2;
            }
        }
        for (const std::u16string& name : section.removedValues) {
            Registry::deleteValue(key, u"", name);
        }
        Registry::closeKey(key);
    }
    return status;
}
