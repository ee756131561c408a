// ostrel-pack: creates, lists, extracts and verifies data packs; "raw" builds deliberately damaged
// packs for the tests from a recipe (see kUsage and recipe.h).

#include "tools/packtool/packwriter.h"
#include "tools/packtool/recipe.h"
#include "tools/packtool/toolsupport.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/packfilevfs.h"
#include "ostrellib/io/path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Ostrel;
using Ostrel::PackTool::fail;
using Ostrel::PackTool::number;
using Ostrel::PackTool::PackWriter;
using Ostrel::PackTool::readFile;
using Ostrel::PackTool::writeRecipePack;

// The raw string literal keeps backslashes as typed, so the recipe escapes need no doubling here.
// The defaults it quotes are set in create and in writeRecipePack, and have to change together
// with them.
const char* const kUsage = R"(usage:
  ostrel-pack create OUT.pack FOLDER [--seed N] [--level L] [--store-ext LIST] [--store-below BYTES]
      Packs every file below FOLDER, records sorted by path. A file is compressed unless its
      extension (any case) is in LIST (default png,jpg,jpeg,gif,zip,gz,bz2,xz,7z), it is smaller
      than BYTES (default 64), or compressing does not make it smaller. The seed defaults to a
      random one, which is printed. Names that could not be installed on Windows, and names that
      differ only in case, are refused.
  ostrel-pack list PACK              path, size and record index of every entry
  ostrel-pack extract PACK FOLDER    writes every entry below FOLDER, in key order; an entry
                                     that cannot be read or written in full leaves no file and
                                     ends the run (the entries before it stay)
  ostrel-pack verify PACK FOLDER     compares every entry with FOLDER, both ways
  ostrel-pack raw OUT.pack RECIPE    writes exactly what RECIPE describes, checked or not

RECIPE holds one instruction per line, fields separated by tabs ('#' starts a comment line):
  seed N | guard N                          header fields (defaults 0 and 0x36548521)
  entry PATH BYTES [stored|compressed]      a proper record
  record PATH STORED SIZE FLAG BYTES        a record with exactly these fields; BYTES go to the
                                            entry area; STORED "auto" is BYTES' length, SIZE
                                            "auto" is STORED
  dir-records BYTES                         the inflated directory instead of the records'
  dir-block BYTES                           the directory block (before scrambling) instead
  dir-size N                                the directory size field instead of the block's
  truncate N                                the pack cut to N bytes at the end
PATH and text take the escapes \\ \t \n \r \0 \xHH. BYTES is one of hex:HEX, text:TEXT,
zeros:N, file:PATH, or deflate:BYTES (zlib of BYTES), repeat:N:BYTES, cut:N:BYTES (the first N).

The keystream: state = (seed << 32) + bytes scrambled so far; the key byte for state s is byte
(s & 7), least significant first, of mix(0x9E3779B97F4A7C15 * ((s >> 3) + 1)) with SplitMix64's
mix(z): z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9; z = (z ^ z >> 27) * 0x94D049BB133111EB; z ^ z >> 31.
The entry keystream starts at offset 8, the directory keystream afresh at the directory block.
)";

// Works byte by byte and serves only for file extensions; whole paths are folded with
// Io::toLowerCaseCopy instead. The lambda takes unsigned char because std::tolower is undefined
// for negative values, which bytes above 127 would be where char is signed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The std::string holds its own copy, so it stays valid after the buffer behind get() is gone.
std::string utf8(const String& text) { return text.toUtf8().get(); }

// Why a packed path could not be installed as it is, or empty.
std::string badName(const std::string& path) {
    // Converting to String and back must give the same bytes. A path that does not survive the
    // round trip could not be found again under its own name.
    const String key = String::fromUtf8(path.c_str());
    if (utf8(key) != path) {
        return "is not UTF-8";
    }
    // A null fault means the name is acceptable. Either text completes the caller's message after
    // "the name", as in "the name is not UTF-8".
    const char16_t* fault = PackFileVfs::entryPathFault(key);
    return fault != nullptr ? utf8(String(fault)) : std::string();
}

// Runs in three stages: read the options, collect and check every name, then write. Since all
// names are checked before the output is opened, a refused name ends the run without truncating a
// pack that already exists at OUT.pack.
int create(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        fail("create needs OUT.pack and FOLDER");
    }
    const fs::path out = args[0];
    const fs::path root = args[1];
    std::random_device random;
    uint32_t seed = random();
    int level = -1;
    std::set<std::string> storeExtensions{"png", "jpg", "jpeg", "gif", "zip", "gz", "bz2", "xz", "7z"};
    int64_t storeBelow = 64;
    // Options come in pairs after the two paths, so i stands on an option and i + 1 on its value.
    // When an option is repeated, the last one counts.
    for (size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            fail("option without value: " + args[i]);
        }
        const std::string& value = args[i + 1];
        if (args[i] == "--seed") {
            seed = uint32_t(number(value));
        } else if (args[i] == "--level") {
            level = int(number(value));
        } else if (args[i] == "--store-below") {
            storeBelow = number(value);
        } else if (args[i] == "--store-ext") {
            // The given list replaces the default one rather than adding to it. An empty value
            // leaves the set empty, so no extension is exempt from compression. Extensions are
            // written without their dot, to match how they are compared below.
            storeExtensions.clear();
            std::stringstream list(value);
            for (std::string extension; std::getline(list, extension, ',');) {
                storeExtensions.insert(lower(extension));
            }
        } else {
            fail("unknown option " + args[i]);
        }
    }
    if (!fs::is_directory(root)) {
        fail("not a folder: " + root.string());
    }

    // Records in the order of their keys, so that record order is the file system's key order.
    std::map<String, fs::path> files;
    // Maps each lowercased key to the path that claimed it first. With "Readme.txt" already in,
    // "README.TXT" folds to the same key, emplace inserts nothing, and other->second still names
    // the first file for the message.
    std::map<String, std::string> folded;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // Folders get no record of their own, so an empty folder leaves no trace in the pack.
        if (!it->is_regular_file()) {
            continue;
        }
        const std::string path = fs::relative(it->path(), root).generic_string();
        if (const std::string why = badName(path); !why.empty()) {
            fail("cannot pack '" + path + "': the name " + why);
        }
        const String key = String::fromUtf8(path.c_str());
        const auto [other, fresh] = folded.emplace(Io::toLowerCaseCopy(key), path);
        if (!fresh) {
            fail("cannot pack both '" + other->second + "' and '" + path + "': the names differ only in case");
        }
        files.emplace(key, it->path());
    }

    // Opening with "wb" empties an existing file, so everything that can be refused beforehand has
    // been by now.
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr) {
        fail("cannot write " + out.string() + ": " + std::strerror(errno));
    }
    int64_t compressed = 0;
    try {
        PackWriter writer(file, seed);
        for (const auto& [key, source] : files) {
            const std::string content = readFile(source);
            // Drops the leading dot, so ".PNG" becomes "png". A name without an extension gives an
            // empty string, on which substr(1) would throw; hence the 0.
            const std::string extension = lower(source.extension().string().substr(source.extension().empty() ? 0 : 1));
            // The limit itself is included: with the default of 64, a file of 63 bytes is stored
            // and one of 64 is tried. addFile may still store it if deflating does not help, so
            // its answer is what gets counted.
            const bool compress = int64_t(content.size()) >= storeBelow && storeExtensions.count(extension) == 0;
            compressed += writer.addFile(utf8(key), content, compress, level) ? 1 : 0;
        }
        writer.finish();
    } catch (...) {
        // Closed before it is removed, because some systems refuse to delete an open file. A
        // failure halfway, such as a source that cannot be read, thus leaves no partial pack
        // behind.
        std::fclose(file);
        fs::remove(out);
        throw;
    }
    // Buffered writes can fail as late as the close, so its result counts too. The FILE is gone
    // even when fclose fails and must not be closed again.
    if (std::fclose(file) != 0) {
        fs::remove(out);
        fail("cannot write " + out.string());
    }
    // The seed is printed so that a run with a random one can be repeated through --seed.
    std::cout << "seed " << seed << "\n" << files.size() << " entries, " << compressed << " compressed\n";
    return 0;
}

// A pack of up to 64 MiB is read into memory and mounted there, as the setup program does; a larger
// one is mounted from its file, so that its entries stream from the disk in pieces.
struct MountedPack {
    // The limit is inclusive: exactly 64 MiB is still read into memory. An empty bytes stands for
    // "mount from the file", so a file of zero bytes takes that branch as well. The path is made
    // absolute for the mount.
    explicit MountedPack(const std::string& path) : bytes(fs::file_size(path) <= (64u << 20) ? readFile(path) : std::string()) {
        if (!bytes.empty()) {
            vfs = std::make_unique<PackFileVfs>(ArrayView<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size())));
        } else {
            vfs = std::make_unique<PackFileVfs>(Io::Path(String::fromUtf8(fs::absolute(path).c_str())));
        }
    }
    // Declared before vfs on purpose: members are destroyed in reverse order, so the file system
    // that was given a view of these bytes goes first. The string must not be changed or moved
    // while vfs exists.
    std::string bytes;
    std::unique_ptr<PackFileVfs> vfs;
};

// The one listing that list, extract and verify all walk.
Stack<Io::Path> allEntries(PackFileVfs& vfs) { return vfs.getFiles(Io::Path(), Io::RECURSIVE, {}); }

int list(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        fail("list needs PACK");
    }
    MountedPack pack(args[0]);
    for (const Io::Path& path : allEntries(*pack.vfs)) {
        std::cout << utf8(path.genericStr()) << '\t' << pack.vfs->fileSize(path) << '\t' << pack.vfs->fileId(path) << '\n';
    }
    return 0;
}

// Calls sink with the entry's bytes in pieces.
template <typename Sink>
void readEntry(PackFileVfs& vfs, const Io::Path& path, std::vector<char>& buffer, Sink sink) {
    // A read that does not fill the buffer counts as the end. With a buffer of 4 MiB, an entry of
    // 10 MiB arrives as 4, 4 and 2; one of 8 MiB takes a third read that gives 0 and is not passed
    // on. The buffer must not be empty, or the loop would never end. A short entry is not reported
    // here: extract notices it in commit, verify in its comparison.
    AutoPtr<Io::SeekableBinaryInputStream> in = vfs.openForReading(path);
    for (;;) {
        const int64_t got = in->read(buffer.data(), int64_t(buffer.size()));
        if (got > 0) {
            sink(buffer.data(), size_t(got));
        }
        if (got < int64_t(buffer.size())) {
            break;
        }
    }
}

// The target of an entry below folder. The pack refused unsafe paths already; this is a second line.
fs::path targetOf(const fs::path& folder, const std::string& entry) {
    // Normalizing first resolves inner dots: "a/../b" becomes "b" and is accepted, while
    // "a/../../b" becomes "../b" and is refused. An absolute path has to be refused because folder
    // / relative would then drop the folder. The test for empty comes before begin() is
    // dereferenced.
    const fs::path relative = fs::path(entry).lexically_normal();
    if (relative.is_absolute() || relative.empty() || *relative.begin() == "..") {
        fail("refusing to write outside the folder: " + entry);
    }
    return folder / relative;
}

// A file written under a temporary name beside its target, which takes the target's name only once
// it is complete: an entry that fails (damaged, a read error, a full disk) leaves neither a partial
// file nor the temporary. The name is made here, not by the library's temporary-name service,
// whose Windows semantics (names taken in any case) cost several lookups per file: extraction
// makes one temporary per entry.
class PartFile {
public:
    explicit PartFile(const fs::path& target) : m_target(target) {
        // Seeded once and shared by all objects, so each temporary only costs a draw from the
        // generator.
        static std::mt19937_64 random{std::random_device()()};
        for (int attempt = 0; m_file == nullptr; ++attempt) {
            // The name takes 13 + 16 + 5 characters and a terminator, 35 of the 40. It lies in the
            // target's own folder, so the rename in commit stays within one file system.
            char name[40];
            std::snprintf(name, sizeof name, ".ostrel-pack-%016llx.part", static_cast<unsigned long long>(random()));
            const fs::path temporary = target.parent_path() / name;
            // "x": created afresh, never an existing file or a link planted under the name.
            m_file = std::fopen(temporary.c_str(), "wbx");
            if (m_file != nullptr) {
                m_temporary = temporary;
            } else if (errno != EEXIST || attempt == 100) {
                // Reached at once for any error other than a name already taken, and for that one
                // only after 101 tries. No file is open then, so nothing is left to clean up
                // although the destructor will not run.
                fail("cannot write " + target.string() + ": " + std::strerror(errno));
            }
        }
    }
    // After a successful commit both members are empty and nothing happens. Otherwise the file is
    // closed and the temporary removed. The error_code overload keeps remove from throwing, which
    // would end the program while another exception is unwinding.
    ~PartFile() {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
        if (!m_temporary.empty()) {
            std::error_code ignored;
            fs::remove(m_temporary, ignored);
        }
    }
    // A copy would close the same FILE and remove the same temporary a second time.
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void write(const char* data, size_t size) {
        if (std::fwrite(data, 1, size, m_file) != size) {
            fail("cannot write " + m_target.string() + ": " + std::strerror(errno));
        }
        m_written += int64_t(size);
    }

    // Closes the file and gives it the target's name, once it holds the size expected of it.
    void commit(int64_t size) {
        // Catches an entry whose stream ended early: if 60 of 100 bytes came, this throws before
        // the rename, and the destructor deletes the temporary.
        if (m_written != size) {
            fail("cannot extract " + m_target.string() + ": read " + std::to_string(m_written) + " of its " + std::to_string(size) + " bytes");
        }
        // m_file is cleared before the close, so that the destructor does not close the FILE again
        // if fclose fails. m_temporary is still set at that point, so the temporary is removed.
        std::FILE* file = std::exchange(m_file, nullptr);
        if (std::fclose(file) != 0) {
            fail("cannot write " + m_target.string() + ": " + std::strerror(errno));
        }
        // Replaces an existing file of that name in one step. Only after it succeeds is
        // m_temporary cleared; if it throws, the destructor still deletes the temporary.
        fs::rename(m_temporary, m_target);
        m_temporary.clear();
    }

private:
    fs::path m_target;
    fs::path m_temporary;
    std::FILE* m_file = nullptr;
    int64_t m_written = 0;
};

int extract(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        fail("extract needs PACK and FOLDER");
    }
    MountedPack pack(args[0]);
    const fs::path folder = args[1];
    std::vector<char> buffer(4 << 20);
    fs::path made;
    for (const Io::Path& path : allEntries(*pack.vfs)) {
        const fs::path target = targetOf(folder, utf8(path.genericStr()));
        // Entries of one folder follow each other in key order, so remembering the last folder
        // made saves a create_directories call for most files in it.
        if (target.parent_path() != made) {
            fs::create_directories(target.parent_path());
            made = target.parent_path();
        }
        // Lives for one pass of the loop. If reading, writing or commit throws, unwinding removes
        // this entry's temporary, while files committed earlier stay.
        PartFile file(target);
        readEntry(*pack.vfs, path, buffer, [&file](const char* data, size_t size) { file.write(data, size); });
        file.commit(pack.vfs->fileSize(path));
    }
    return 0;
}

// Compares in two passes: each pack entry against the folder, then each file in the folder against
// the names seen in the pack. Differences are printed and counted without stopping, and give exit
// code 1; errors are thrown and end as 2 in main.
int verify(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        fail("verify needs PACK and FOLDER");
    }
    MountedPack pack(args[0]);
    const fs::path folder = args[1];
    std::vector<char> buffer(4 << 20);
    std::set<std::string> packed;
    int problems = 0;
    for (const Io::Path& path : allEntries(*pack.vfs)) {
        const std::string entry = utf8(path.genericStr());
        packed.insert(entry);
        const fs::path file = targetOf(folder, entry);
        if (!fs::is_regular_file(file)) {
            std::cout << "missing in the folder: " << entry << '\n';
            ++problems;
            continue;
        }
        const std::string expected = readFile(file);
        std::string actual;
        readEntry(*pack.vfs, path, buffer, [&actual](const char* data, size_t size) { actual.append(data, size); });
        // The recorded size is checked beside the content, since the two come from different
        // places: an entry that reads as the right 10 bytes but claims 12 still differs.
        if (actual != expected || pack.vfs->fileSize(path) != int64_t(expected.size())) {
            std::cout << "differs: " << entry << '\n';
            ++problems;
        }
    }
    // Paths are put in the same form as the entry names, relative and with forward slashes, so
    // that the lookup in packed matches.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file() && packed.count(fs::relative(it->path(), folder).generic_string()) == 0) {
            std::cout << "not in the pack: " << fs::relative(it->path(), folder).generic_string() << '\n';
            ++problems;
        }
    }
    std::cout << (problems == 0 ? "same\n" : "different\n");
    return problems == 0 ? 0 : 1;
}

} // namespace

// Exit codes: 0 for success, 1 when verify finds differences, 2 for wrong usage or any error
// caught below.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        // Asking for help succeeds; giving no command prints the same text but counts as wrong
        // usage.
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "create") {
            return create(args);
        }
        if (command == "list") {
            return list(args);
        }
        if (command == "extract") {
            return extract(args);
        }
        if (command == "verify") {
            return verify(args);
        }
        if (command == "raw") {
            if (args.size() != 2) {
                fail("raw needs OUT.pack and RECIPE");
            }
            writeRecipePack(args[0], args[1]);
            return 0;
        }
        std::cerr << kUsage;
        return 2;
    } catch (const Ostrel::Exception& e) {
        std::cerr << "ostrel-pack: " << e.what() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "ostrel-pack: " << e.what() << '\n';
    }
    return 2;
}
