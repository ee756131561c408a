// A second process for the registry tests: runs one store operation on the machine named by
// OSTREL_PREFIX and prints the result code (and what it read), so that tests can check what
// another process (or another user) sees and does.
//
//   regtool open   ROOT PATH ACCESS          -> code
//   regtool create ROOT PATH                  -> code
//   regtool set    ROOT PATH NAME NUMBER      -> code        (REG_DWORD; the key is not created)
//   regtool get    ROOT PATH NAME             -> code [number]
//   regtool many   ROOT PATH PREFIX COUNT     -> code        (COUNT values PREFIX0.., one write each)
//   regtool loop   ROOT PATH                  -> "ready", then writes until killed
// ROOT is HKCU, HKLM, HKCR, HKU or HKCC; PATH is the sub-key path ("-" for the root itself).

#include "ostrellib/platform/host/regformat.h"
#include "ostrellib/platform/host/regstore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Reg = Ostrel::Host::Registry;

namespace {

Reg::KeyHandle rootOf(const std::string& name) {
    if (name == "HKCU")
        return Reg::HKEY_CURRENT_USER;
    if (name == "HKLM")
        return Reg::HKEY_LOCAL_MACHINE;
    if (name == "HKCR")
        return Reg::HKEY_CLASSES_ROOT;
    if (name == "HKU")
        return Reg::HKEY_USERS;
    if (name == "HKCC")
        return Reg::HKEY_CURRENT_CONFIG;
    std::fprintf(stderr, "unknown root %s\n", name.c_str());
    std::exit(2);
}

std::u16string wide(const char* text) {
    std::u16string out;
    if (std::strcmp(text, "-") != 0 && !Ostrel::Host::RegFormat::utf8ToUtf16(text, out)) {
        std::fprintf(stderr, "not UTF-8: %s\n", text);
        std::exit(2);
    }
    return out;
}

long setDword(Reg::KeyHandle key, const std::u16string& name, std::uint32_t number) {
    const std::uint8_t bytes[4] = {std::uint8_t(number), std::uint8_t(number >> 8), std::uint8_t(number >> 16),
                                   std::uint8_t(number >> 24)};
    return Reg::setValue(key, name, 4, bytes, 4);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: regtool COMMAND ROOT PATH ...\n");
        return 2;
    }
    const std::string command = argv[1];
    const Reg::KeyHandle root = rootOf(argv[2]);
    const std::u16string path = wide(argv[3]);
    Reg::KeyHandle key = 0;

    if (command == "open" && argc == 5) {
        const long code = Reg::openKey(root, path, static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 0)), &key);
        std::printf("%ld\n", code);
        return 0;
    }
    if (command == "create") {
        std::printf("%ld\n", Reg::createKey(root, path, Reg::KEY_ALL_ACCESS, &key));
        return 0;
    }
    if (command == "get" && argc == 5) {
        long code = Reg::openKey(root, path, Reg::KEY_QUERY_VALUE, &key);
        std::uint32_t number = 0;
        std::uint32_t size = sizeof number;
        if (code == 0)
            code = Reg::queryValue(key, wide(argv[4]), nullptr, reinterpret_cast<std::uint8_t*>(&number), &size);
        if (code == 0)
            std::printf("0 %u\n", number);
        else
            std::printf("%ld\n", code);
        return 0;
    }
    long code = Reg::openKey(root, path, Reg::KEY_SET_VALUE, &key);
    if (command == "set" && argc == 6) {
        if (code == 0)
            code = setDword(key, wide(argv[4]), static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 0)));
        std::printf("%ld\n", code);
        return 0;
    }
    if (command == "many" && argc == 6) {
        const int count = std::atoi(argv[5]);
        for (int i = 0; code == 0 && i < count; ++i)
            code = setDword(key, wide((std::string(argv[4]) + std::to_string(i)).c_str()), static_cast<std::uint32_t>(i));
        std::printf("%ld\n", code);
        return code == 0 ? 0 : 1;
    }
    if (command == "loop") {
        if (code != 0) {
            std::printf("%ld\n", code);
            return 1;
        }
        // The first value is in the hive before "ready", so a kill at any moment after it leaves
        // a counter behind, however slowly this process runs.
        if (setDword(key, u"counter", 0) != 0)
            return 1;
        std::printf("ready\n");
        std::fflush(stdout);
        const std::string filler(2000, 'x');
        for (std::uint32_t i = 0;; ++i) {
            std::u16string text(filler.begin(), filler.end());
            text += wide(std::to_string(i).c_str());
            const auto data = Ostrel::Host::RegFormat::stringData(text);
            if (setDword(key, u"counter", i) != 0 ||
                Reg::setValue(key, wide(("v" + std::to_string(i % 40)).c_str()), 1, data.data(),
                              static_cast<std::uint32_t>(data.size())) != 0)
                return 1;
        }
    }
    std::fprintf(stderr, "bad command line\n");
    return 2;
}
