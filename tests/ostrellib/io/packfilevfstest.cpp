/*
 * Checks a reader of single-file packs and the command line tool that writes them, from the
 * keystream up to a pack of 100,000 entries. Most pack tests hand a recipe to the tool's raw mode
 * (rawPack), which can also write broken packs, and mount the result once from its file and once
 * from bytes in memory (forBothSources), since both ways must give the same answers. Errors are
 * mostly compared by their text, so a reworded message in the reader breaks tests here. Tests that
 * touch files work in temporary folders of their own and need the built tool and a POSIX shell.
 */
#include "ostrellib/io/packfilevfs.h"

#include "ostrellib/common/exception.h"
#include "tests/support/filetext.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Ostrel;
using Io::Path;
using Ostrel::Test::readText;
using Ostrel::Test::writeText;
using Ostrel::Test::messageOf;
using Ostrel::Test::utf8;

// The text goes through a C string, so a path ends at its first zero byte.
Path P(const std::string& text) { return Path(String::fromUtf8(text.c_str())); }

// The pack tool of this build.
std::string tool() { return OSTREL_PACK_TOOL; }

// Returns the raw status of std::system, which is 0 if the command ran and succeeded; compare it
// with 0 and don't read it as an exit code. All output is dropped, so a test that wants the error
// text has to call std::system itself.
int run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

// A pack that the tool's raw mode writes from the recipe (lines of tab-separated fields).
std::string rawPack(const Ostrel::Test::TempFolder& folder, const std::string& recipe, const std::string& name = "raw") {
    // Both files are named after name, so packs that must exist side by side in one folder need
    // different names. Tests that loop over recipes reuse the default name and work on one pack at
    // a time.
    const std::string recipePath = folder / (name + ".recipe");
    const std::string packPath = folder / (name + ".pack");
    writeText(recipePath, recipe);
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value. A
    // recipe the tool rejects is therefore reported here, and the test still goes on with the
    // returned path.
    EXPECT_EQ(run(tool() + " raw " + packPath + " " + recipePath), 0) << recipe;
    return packPath;
}

// The view points into the buffer of bytes and owns nothing, so the string must stay alive and
// unchanged for as long as the view is in use.
ArrayView<const uint8_t> viewOf(const std::string& bytes) {
    return ArrayView<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
}

// Reads from the current position, not from the start: after a seek to 3 in a ten-byte entry it
// returns the last seven bytes.
std::string readAll(Io::SeekableBinaryInputStream& in) {
    std::string out;
    char buffer[7]; // small pieces cross the keystream's word boundaries
    int64_t got = 0;
    // A short read doesn't end the loop, just a result of 0 or less. Ten bytes arrive as 7, then
    // 3, then 0.
    while ((got = in.read(buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(got));
    return out;
}

// Opens a fresh stream for each call, so no position carries over. An exception from opening or
// reading passes through to the caller, which the tests of damaged entries depend on.
std::string contentOf(PackFileVfs& pack, const std::string& path) {
    AutoPtr<Io::SeekableBinaryInputStream> in = pack.openForReading(P(path));
    return readAll(*in);
}

// Runs check on the pack mounted from its file and from memory.
void forBothSources(const std::string& packPath, const std::function<void(PackFileVfs&)>& check) {
    {
        // The trace adds the source to any failure inside check, which would otherwise look the
        // same for both mounts.
        SCOPED_TRACE("from the file");
        PackFileVfs pack(P(packPath));
        check(pack);
    }
    {
        SCOPED_TRACE("from memory");
        // Declared before the pack so that it is destroyed after it; the pack is mounted on a view
        // into these bytes.
        const std::string bytes = readText(packPath);
        PackFileVfs pack(viewOf(bytes));
        check(pack);
    }
}

// Keeps the order of the paths, so comparing the result with a list also checks the order in which
// getFiles returns them.
std::vector<std::string> texts(const Stack<Path>& paths) {
    std::vector<std::string> out;
    for (const Path& path : paths)
        out.push_back(utf8(path));
    return out;
}

TEST(PackKeystream, FollowsItsWrittenDefinition) {
    // Takes the keystream by value, so the caller's own one doesn't move. Words are given out from
    // their lowest byte up: 0xE220A8397B1DCDAF starts af cd 1d 7b and ends with e2.
    auto bytes = [](PackKeystream keys, int count) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i)
            out.push_back(keys.next());
        return out;
    };
    // 0xE220A8397B1DCDAF and 0x6E789E6AA1B965F4 are SplitMix64's first two outputs from state 0.
    EXPECT_EQ(bytes(PackKeystream::fromSeed(0), 16),
              (std::vector<int>{0xaf, 0xcd, 0x1d, 0x7b, 0x39, 0xa8, 0x20, 0xe2, 0xf4, 0x65, 0xb9, 0xa1, 0x6a, 0x9e, 0x78, 0x6e}));
    EXPECT_EQ(bytes(PackKeystream::fromSeed(0x12345678), 8), (std::vector<int>{0xf3, 0x4b, 0x72, 0xfc, 0xd4, 0x46, 0x56, 0xe1}));
    // The largest 32-bit seed. Skipping 5 bytes starts inside the first eight-byte word, so the 8
    // bytes compared are 3 from that word and 5 from the next.
    PackKeystream late = PackKeystream::fromSeed(0xFFFFFFFF);
    late.advance(5);
    EXPECT_EQ(bytes(late, 8), (std::vector<int>{0x01, 0xff, 0xda, 0xab, 0x26, 0xdf, 0x77, 0x4a}));

    // The block form equals the byte steps from any start and for any length.
    for (const int start : {0, 1, 7, 8, 13, 31, 32, 33}) {
        for (const int length : {0, 1, 7, 8, 9, 31, 32, 33, 100}) {
            SCOPED_TRACE("start " + std::to_string(start) + " length " + std::to_string(length));
            // One keystream is moved to the start and then copied, so both forms begin in exactly
            // the same state.
            PackKeystream stepped = PackKeystream::fromSeed(99);
            stepped.advance(uint64_t(start));
            PackKeystream blocked = stepped;
            // The fill is not zero, so an apply() that overwrote the data with key bytes instead
            // of XORing them in would be noticed.
            std::vector<uint8_t> data(size_t(length), 0x5a);
            blocked.apply(data.data(), length);
            // This loop also moves stepped forward by length bytes, which the comparison of the
            // states below relies on.
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(data[size_t(i)], uint8_t(0x5a ^ stepped.next()));
            // Equal bytes are not enough: the next call continues from the state. For length 0
            // this demands that apply() leaves the state as it was.
            EXPECT_EQ(blocked.state(), stepped.state());
        }
    }
}

TEST(PackFileVfs, ReadsWhatTheToolPacked) {
    Ostrel::Test::TempFolder folder;
    writeText(folder / "src/docs/A.txt", "hello");
    writeText(folder / "src/gui/bg0.png", std::string(5000, 'p'));
    writeText(folder / "src/gui/x/y.png", "y");
    // Shares the letters "gui" with the folder next to it, so a listing that compared bare
    // prefixes without the separator would wrongly put this file into gui.
    writeText(folder / "src/guide.txt", std::string(20000, 'g'));
    writeText(folder / "src/a.png", "a");
    // Differs from a.png in the case of its extension, for the extension filters below.
    writeText(folder / "src/b.PNG", "b");
    writeText(folder / "src/empty.bin", "");
    const std::string packPath = folder / "a.pack";
    // ASSERT, since without the pack each later check would fail for the same uninteresting
    // reason.
    ASSERT_EQ(run(tool() + " create " + packPath + " " + folder.path() + "/src --seed 5"), 0);

    forBothSources(packPath, [](PackFileVfs& pack) {
        EXPECT_EQ(contentOf(pack, "docs/A.txt"), "hello");
        EXPECT_EQ(contentOf(pack, "docs\\A.txt"), "hello");
        // Names in a pack are matched with their case, although two Path objects that differ just
        // in case compare equal. A lookup keyed on Path equality would find this file.
        EXPECT_FALSE(pack.fileExists(P("docs/a.txt")));
        // A missing file has the size -1 and raises no error, unlike fileId() and openForReading()
        // below, which throw.
        EXPECT_EQ(pack.fileSize(P("docs/a.txt")), -1);
        EXPECT_EQ(contentOf(pack, "guide.txt"), std::string(20000, 'g')); // compressed
        EXPECT_EQ(pack.fileSize(P("guide.txt")), 20000);
        EXPECT_EQ(contentOf(pack, "gui/bg0.png"), std::string(5000, 'p')); // stored by its extension
        EXPECT_EQ(contentOf(pack, "empty.bin"), "");
        EXPECT_EQ(pack.fileId(P("a.png")), 0u); // records in key order
        EXPECT_EQ(messageOf([&] { pack.fileId(P("nope")); }), "PackFileVfs::fileId() - fileName not recognized.");
        EXPECT_EQ(messageOf([&] { pack.openForReading(P("nope")); }), "Cannot open/read/write file 'nope'");

        // One read returns a whole entry, stored or compressed.
        for (const char* name : {"guide.txt", "gui/bg0.png"}) {
            AutoPtr<Io::SeekableBinaryInputStream> in = pack.openForReading(P(name));
            // Sized to the entry exactly, so a read that returned one block at a time would come
            // back short, which the loop in readAll would hide.
            std::string whole(size_t(pack.fileSize(P(name))), '\0');
            EXPECT_EQ(in->read(whole.data(), int64_t(whole.size())), int64_t(whole.size()));
        }

        using Io::EXTENSIONS_AS_GIVEN;
        using Io::RECURSIVE;
        // Without RECURSIVE the file in gui/x is left out.
        EXPECT_EQ(texts(pack.getFiles(P("gui"), {}, {})), (std::vector<std::string>{"gui/bg0.png"}));
        EXPECT_EQ(texts(pack.getFiles(P("gui"), RECURSIVE, {})), (std::vector<std::string>{"gui/bg0.png", "gui/x/y.png"}));
        EXPECT_EQ(texts(pack.getFiles(Path(), RECURSIVE, {})),
                  (std::vector<std::string>{"a.png", "b.PNG", "docs/A.txt", "empty.bin", "gui/bg0.png", "gui/x/y.png", "guide.txt"}));
        // The filter PNG matches a.png and not b.PNG, and the flag in the next check doesn't
        // change that.
        EXPECT_EQ(texts(pack.getFiles(Path(), {}, {String(u"PNG")})), (std::vector<std::string>{"a.png"}));
        EXPECT_EQ(texts(pack.getFiles(Path(), EXTENSIONS_AS_GIVEN, {String(u"PNG")})), (std::vector<std::string>{"a.png"}));
        // Folder names are matched with their case too, and an unknown folder gives an empty list,
        // not an error.
        EXPECT_EQ(texts(pack.getFiles(P("Gui"), RECURSIVE, {})), std::vector<std::string>{});
    });
}

TEST(PackFileVfs, StoredEntryStreamsSeekWithinTheEntry) {
    Ostrel::Test::TempFolder folder;
    // The entry before it moves the start of digits by three bytes, so a stream that forgot its
    // own offset would return the wrong bytes.
    const std::string packPath = rawPack(folder, "seed\t77\nentry\tfirst\ttext:xyz\nentry\tdigits\ttext:0123456789\n");
    forBothSources(packPath, [](PackFileVfs& pack) {
        AutoPtr<Io::SeekableBinaryInputStream> in = pack.openForReading(P("digits"));
        char buffer[16];
        EXPECT_EQ(in->read(buffer, 4), 4);
        EXPECT_EQ(std::string(buffer, 4), "0123");
        // Position 10 is just behind the last byte and still allowed. The seek itself doesn't
        // report the end; the read that gets 0 bytes does. Position 11 is refused.
        in->seekgImpl(10, Io::FROM_BEGINNING);
        EXPECT_EQ(in->read(buffer, 1), 0);
        EXPECT_TRUE(in->eof());
        EXPECT_EQ(messageOf([&] { in->seekgImpl(11, Io::FROM_BEGINNING); }), "Error seeking packed file stream");
        // The stream stands at 10, and 10 plus the largest int64_t overflows, so the range has to
        // be checked without first forming that sum.
        EXPECT_EQ(messageOf([&] { in->seekgImpl(std::numeric_limits<int64_t>::max(), Io::FROM_CURRENT); }),
                  "Error seeking packed file stream");
        // 10 - 11 is -1, one before the start of the entry.
        EXPECT_EQ(messageOf([&] { in->seekgImpl(-11, Io::FROM_END); }), "Error seeking packed file stream");
        // Goes to position 9 and clears the end state left by the empty read. It also shows that
        // the refused seeks above left the stream usable.
        in->seekgImpl(-1, Io::FROM_END);
        EXPECT_FALSE(in->eof());
        EXPECT_EQ(in->read(buffer, 5), 1);
        EXPECT_EQ(buffer[0], '9');
        in->seekgImpl(3, Io::FROM_BEGINNING);
        EXPECT_EQ(in->tellg(), 3);
        EXPECT_EQ(readAll(*in), "3456789");
        // The buffer now begins with '9' and '1', yet "89" is read afterwards: putBack() steps the
        // position back by two, from 10 to 8, and doesn't use the bytes it is given.
        in->putBack(buffer, 2);
        EXPECT_EQ(readAll(*in), "89");
        // An origin that the stream doesn't handle is reported as a stop error with its place in
        // the source, not with the seek error used for a bad position.
        EXPECT_THAT([&] { in->seekgImpl(0, Io::SeekOrigin(7)); }, Ostrel::Test::ThrowsOstrelException(Ostrel::Test::IsStopError("io\\packfilevfs", 56)));
    });
}

TEST(PackFileVfs, LaterDuplicatesWinAndEarlierOnesStillTakeTheirPlace) {
    Ostrel::Test::TempFolder folder;
    // The records are numbered 0 to 3 in the order written. The seed 4000000000 is above
    // 2147483647, so it must be handled as an unsigned 32-bit number.
    const std::string packPath = rawPack(folder,
                                         "seed\t4000000000\n"
                                         "entry\ta.txt\ttext:first\n"
                                         "entry\tb.txt\ttext:between\tcompressed\n"
                                         "entry\ta.txt\ttext:second!\n"
                                         "entry\tc.txt\ttext:after\n");
    forBothSources(packPath, [](PackFileVfs& pack) {
        EXPECT_EQ(contentOf(pack, "a.txt"), "second!");
        EXPECT_EQ(pack.fileSize(P("a.txt")), 7);
        // The second a.txt is record 2, and the id counts the replaced record 0 as well.
        EXPECT_EQ(pack.fileId(P("a.txt")), 2u);
        // Sits behind the 5 bytes of the replaced a.txt. If those were left out when offsets are
        // added up, this entry and c.txt would be read from the wrong place.
        EXPECT_EQ(contentOf(pack, "b.txt"), "between");
        EXPECT_EQ(contentOf(pack, "c.txt"), "after");
        EXPECT_EQ(pack.fileId(P("c.txt")), 3u);
        EXPECT_EQ(texts(pack.getFiles(Path(), Io::RECURSIVE, {})), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    });
}

TEST(PackFileVfs, HeaderCases) {
    Ostrel::Test::TempFolder folder;
    // With an empty directory block the pack is nothing but its header, so this fixes the header
    // at 16 bytes. Such a pack is valid and simply has no files.
    const std::string empty = rawPack(folder, "dir-block\thex:\n", "empty");
    EXPECT_EQ(fs::file_size(empty), 16u);
    forBothSources(empty, [](PackFileVfs& pack) {
        EXPECT_FALSE(pack.fileExists(P("a")));
        EXPECT_EQ(pack.fileSize(P("a")), -1);
        EXPECT_TRUE(pack.getFiles(Path(), Io::RECURSIVE, {}).isEmpty());
    });
    EXPECT_TRUE(PackFileVfs::isPackFile(P(empty)));

    const std::string guard = rawPack(folder, "guard\t0x12345678\nentry\ta\ttext:x\n", "guard");
    // 305419896 is 0x12345678 in decimal. The constructor throws on a wrong guard, while
    // isPackFile() just answers false.
    EXPECT_EQ(messageOf([&] { PackFileVfs pack(P(guard)); }), "checkGuard() failed. Guard: 305419896");
    EXPECT_FALSE(PackFileVfs::isPackFile(P(guard)));

    // Three bytes are less than the four of the guard. A file too short, a missing one and a
    // folder must all give false without an exception.
    writeText(folder / "short", std::string("\x21\x85\x54", 3));
    EXPECT_FALSE(PackFileVfs::isPackFile(P(folder / "short")));
    EXPECT_FALSE(PackFileVfs::isPackFile(P(folder / "missing")));
    EXPECT_FALSE(PackFileVfs::isPackFile(P(folder.path())));
    EXPECT_EQ(messageOf([&] { PackFileVfs pack(P(folder / "missing")); }), "Cannot open/read/write file '" + folder / "missing" + "'");
}

// A hostile pack is refused with a clear error, at load or when the entry is opened, and never makes
// the reader fail otherwise (ASan and UBSan watch the sanitizer build).
TEST(PackFileVfs, DamagedAndHostilePacksAreRefused) {
    // 6100 is the path with its terminator, and the 34 zeros are 17 bytes: two sizes of 8 bytes
    // and one byte for the kind of storage.
    const std::string record = "hex:6100" + std::string(34, '0'); // path "a", sizes 0, stored
    struct Row {
        const char* name;
        std::string recipe;
        std::string message; // exact, or the start of it when it ends in "..."
        const char* open;    // the entry that fails when opened; null: the pack fails to load
    };
    // Rows with nullptr must fail while mounting, from the header and directory alone; rows that
    // name an entry mount and fail when it is opened, where its compressed bytes are first
    // inflated. Several values sit just beyond a limit: 1048577 records is one too many, and at 19
    // bytes each they make about 20 million bytes, below the 67108864 allowed for a directory, so
    // the record limit is what refuses them. The last row claims 100000000 bytes from 11, while
    // deflate expands by about 1032 to 1 at best.
    const Row rows[] = {
        {"climbing path", "entry\t../x\ttext:a\n", "Invalid data pack: the entry path '../x' has an empty, '.' or '..' component", nullptr},
        {"climbing inside", "entry\ta/../../x\ttext:a\n", "Invalid data pack: the entry path 'a/../../x' has an empty, '.' or '..' component", nullptr},
        {"climbing with backslashes", "entry\ta\\\\..\\\\x\ttext:a\n", "Invalid data pack: the entry path 'a/../x' has an empty, '.' or '..' component", nullptr},
        {"dots and blanks that Windows drops", "entry\ta/.. /x\ttext:a\n", "Invalid data pack: the entry path 'a/.. /x' has an empty, '.' or '..' component", nullptr},
        {"three dots", "entry\ta/.../x\ttext:a\n", "Invalid data pack: the entry path 'a/.../x' has an empty, '.' or '..' component", nullptr},
        {"empty component", "entry\ta//b\ttext:a\n", "Invalid data pack: the entry path 'a//b' has an empty, '.' or '..' component", nullptr},
        {"trailing separator", "entry\ta/\ttext:a\n", "Invalid data pack: the entry path 'a/' has an empty, '.' or '..' component", nullptr},
        {"dot component", "entry\t./a\ttext:a\n", "Invalid data pack: the entry path './a' has an empty, '.' or '..' component", nullptr},
        {"absolute", "entry\t/etc/x\ttext:a\n", "Invalid data pack: the entry path '/etc/x' is absolute or names a drive", nullptr},
        {"drive", "entry\tC:/Windows/x\ttext:a\n", "Invalid data pack: the entry path 'C:/Windows/x' is absolute or names a drive", nullptr},
        {"drive-relative", "entry\tc:x\ttext:a\n", "Invalid data pack: the entry path 'c:x' is absolute or names a drive", nullptr},
        {"server", "entry\t\\\\\\\\srv\\\\share\\\\x\ttext:a\n", "Invalid data pack: the entry path '//srv/share/x' is absolute or names a drive", nullptr},
        {"empty path", "entry\t\ttext:a\n", "Invalid data pack: the entry path '' is empty", nullptr},
        {"negative directory size", "entry\ta\ttext:a\ndir-size\t-1\n", "Invalid data pack: the directory size -1 does not fit a pack of ...", nullptr},
        {"directory size reaching into the header", "dir-block\thex:00\ndir-size\t2\n", "Invalid data pack: the directory size 2 does not fit a pack of 17 bytes", nullptr},
        {"only a guard and a seed", "truncate\t8\n", "Invalid data pack: the directory size ...", nullptr},
        {"cut inside the guard", "truncate\t3\n", "Could not load object from the stream.", nullptr},
        {"cut inside the seed", "truncate\t6\n", "Could not load object from the stream.", nullptr},
        {"negative stored size", "record\ta\t-1\t0\t1\thex:\n", "Invalid data pack: the entry 'a' has a negative size", nullptr},
        {"negative size", "record\ta\t0\t-5\t1\thex:\n", "Invalid data pack: the entry 'a' has a negative size", nullptr},
        {"entry running into the directory", "record\ta\t100\t100\t0\ttext:x\n", "Invalid data pack: the entry 'a' runs past the start of the directory", nullptr},
        {"offsets that would overflow", "entry\ta\ttext:x\nrecord\tb\t0x7fffffffffffffff\t0x7fffffffffffffff\t0\thex:\n",
         "Invalid data pack: the entry 'b' runs past the start of the directory", nullptr},
        {"stored size differing from size", "record\ta\t3\t4\t0\ttext:abc\n", "Invalid data pack: the stored entry 'a' has 3 bytes but a size of 4", nullptr},
        {"directory bomb", "dir-records\tzeros:70000000\n", "Invalid data pack: the directory inflates to more than 67108864 bytes", nullptr},
        {"too many records", "dir-records\trepeat:1048577:" + record + "\n", "Invalid data pack: the directory holds more than 1048576 records", nullptr},
        {"directory not zlib", "dir-block\ttext:garbage\n", "Error while uncompressing data", nullptr},
        {"directory cut short", "dir-block\tcut:8:deflate:" + record + "\n", "Error while uncompressing data", nullptr},
        {"record cut short", "dir-records\thex:6100" + std::string(20, '0') + "\n", "Could not load object from the stream.", nullptr},
        {"path without its terminator", "dir-records\ttext:abc\n", "Could not load object from the stream.", nullptr},
        {"inflates to fewer bytes", "record\tp\tauto\t10\t1\tdeflate:text:abc\n", "Invalid data pack: the entry 'p' does not inflate to its recorded 10 bytes", "p"},
        {"inflates to more bytes", "record\tp\tauto\t2\t1\tdeflate:text:abc\n", "Invalid data pack: the entry 'p' does not inflate to its recorded 2 bytes", "p"},
        {"zlib stream without its checksum", "record\tp\tauto\t3\t1\tcut:9:deflate:text:abc\n", "Error while uncompressing data", "p"},
        {"wrong checksum", "record\tp\tauto\t3\t1\thex:789c4b4c4a0600024d0128\n", "Error while uncompressing data", "p"},
        {"compressed bytes that are no zlib", "record\tp\tauto\t3\t1\ttext:abcdefgh\n", "Error while uncompressing data", "p"},
        {"size beyond an entry's limit", "record\tp\tauto\t3000000000\t1\tdeflate:text:abc\n",
         "Invalid data pack: the entry 'p' claims 3000000000 bytes, more than an entry may hold", "p"},
        {"size deflate cannot reach", "record\tp\tauto\t100000000\t1\tdeflate:text:abc\n",
         "Invalid data pack: the entry 'p' claims 100000000 bytes from 11 compressed bytes", "p"},
    };
    Ostrel::Test::TempFolder folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string packPath = rawPack(folder, row.recipe);
        for (const bool fromMemory : {false, true}) {
            SCOPED_TRACE(fromMemory ? "from memory" : "from the file");
            // Lives outside the lambda, so the bytes outlast the pack that is mounted on them.
            const std::string bytes = readText(packPath);
            std::string message = messageOf([&] {
                // Created inside the lambda so that messageOf also catches what the constructor
                // throws.
                AutoPtr<PackFileVfs> pack(fromMemory ? new PackFileVfs(viewOf(bytes)) : new PackFileVfs(P(packPath)));
                if (row.open != nullptr) {
                    // Shows that mounting worked and the entry is listed, so the error expected
                    // next comes from opening it.
                    EXPECT_TRUE(pack->fileExists(P(row.open)));
                    contentOf(*pack, row.open);
                }
            });
            // The test of the length comes first because size() - 3 is unsigned and would wrap
            // around for a shorter text.
            const bool prefix = row.message.size() > 3 && row.message.compare(row.message.size() - 3, 3, "...") == 0;
            // Taking substr from position 0 works for a message of any length, so one that is too
            // short fails the comparison instead of throwing.
            if (prefix)
                EXPECT_EQ(message.substr(0, row.message.size() - 3), row.message.substr(0, row.message.size() - 3));
            else
                EXPECT_EQ(message, row.message);
        }
    }
}

// A path as a recipe field: control characters and backslashes escaped.
std::string recipeField(const std::string& path) {
    std::string out;
    // Read as unsigned char, because the bytes of UTF-8 letters would be negative as a signed char
    // and count as control characters.
    for (const unsigned char c : path) {
        // A raw tab would end the field, a raw line break would end the recipe line, and a
        // backslash starts an escape. A tab becomes \x09.
        if (c < 0x20 || c == '\\') {
            // Room for the backslash, the x, two hex digits and the terminator.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

// A name that Windows could not install as it is makes the loader refuse the whole pack before
// anything is read, and the tool refuse to pack it, by one rule; names that are fine stay fine.
TEST(PackFileVfs, NamesWindowsCannotInstallAreRefusedByLoaderAndTool) {
    const char* const character = "holds a character Windows does not allow in names";
    const char* const trailing = "has a component ending in a dot or blank";
    const char* const device = "names a device of Windows";
    struct Row {
        std::string name;
        const char* fault;
    };
    // The device rows show how far that rule reaches: case is ignored, everything from the first
    // dot on is cut off (Aux.tar.gz), blanks before the dot don't help (lpt1 .txt), and a folder
    // counts as much as a file (LpT5/x).
    const Row hostile[] = {
        {"docs/a.txt:x", character}, // an alternate data stream of docs/a.txt
        {"docs/a.txt::$DATA", character},
        {"a*b", character},
        {"a?b", character},
        {"a\"b", character},
        {"a<b", character},
        {"a>b", character},
        {"a|b", character},
        {"tab\there", character},
        {"docs/line\nbreak", character},
        {"\x01start", character},
        {"end\x1f", character},
        {"docs/trailing.", trailing},
        {"trailing /x", trailing},
        {"CON", device},
        {"docs/nul.txt", device},
        {"Aux.tar.gz", device},
        {"prn", device},
        {"COM1", device},
        {"com9.log", device},
        {"LpT5/x", device},
        {"lpt1 .txt", device},
    };
    Ostrel::Test::TempFolder folder;
    int made = 0;
    for (const Row& row : hostile) {
        SCOPED_TRACE(recipeField(row.name));
        const std::string message = "Invalid data pack: the entry path '" + row.name + "' " + row.fault;
        // A good entry comes first, so the test shows that one bad name refuses the whole pack,
        // not just its own entry.
        const std::string packPath = rawPack(folder, "entry\tdocs/good.txt\ttext:fine\nentry\t" + recipeField(row.name) + "\ttext:x\n");
        EXPECT_EQ(messageOf([&] { PackFileVfs pack(P(packPath)); }), message);
        const std::string bytes = readText(packPath);
        EXPECT_EQ(messageOf([&] { PackFileVfs pack(viewOf(bytes)); }), message);

        // A new source folder for each row; in a shared one the tool could stop at a name left by
        // an earlier row.
        const std::string source = folder / ("hostile" + std::to_string(++made));
        writeText(source + "/docs/good.txt", "fine");
        writeText(source + "/" + row.name, "x");
        const std::string refused = folder / "refused.pack";
        // Calls std::system directly because run() would discard the error text that is checked
        // next.
        EXPECT_NE(std::system((tool() + " create " + refused + " " + source + " > /dev/null 2> " + folder / "errors").c_str()), 0);
        EXPECT_THAT(readText(folder / "errors"), ::testing::HasSubstr("cannot pack '" + row.name + "': the name " + row.fault));
        // A refusal must not leave a pack behind, not even an unfinished one.
        EXPECT_FALSE(fs::exists(refused));
    }

    // Near misses of the rules above: com10 and nul2 are longer than a device name, x.con has it
    // as extension, and ..a begins with dots but doesn't end in one. The first literal is split
    // before "ber" because a hex escape would swallow the b and e as further digits.
    const std::vector<std::string> fine = {
        "\xc3\x84rger/\xc3\xbc" "ber.txt", "emoji/\xf0\x9f\x98\x80.dat", "a.b.c.txt", ".hidden", "docs/..a", " leading", "a b/c d.txt",
        "CONSOLE.txt", "com10.txt", "lpt", "nul2", "auxiliary/x", "x.con", "docs/COM1x.txt"};
    std::string recipe;
    for (const std::string& name : fine) {
        // The content is the name itself, so entries that got mixed up would show. No escaping is
        // needed, since these names hold no control characters or backslashes.
        recipe += "entry\t" + name + "\ttext:" + name + "\n";
        writeText(folder / ("fine/" + name), name);
    }
    forBothSources(rawPack(folder, recipe), [&](PackFileVfs& pack) {
        for (const std::string& name : fine)
            EXPECT_EQ(contentOf(pack, name), name);
    });
    const std::string packed = folder / "fine.pack";
    ASSERT_EQ(run(tool() + " create " + packed + " " + folder / "fine"), 0);
    EXPECT_EQ(run(tool() + " verify " + packed + " " + folder / "fine"), 0);
}

TEST(PackFileVfs, PlausibleHighRatiosAndEmptyCompressedEntriesRead) {
    Ostrel::Test::TempFolder folder;
    // Twenty million zeros compress by about a thousand to one, close to the best deflate can do,
    // so this fails if the check for impossible sizes is made too strict.
    const std::string packPath = rawPack(folder,
                                         "entry\tzeros\tzeros:20000000\tcompressed\n"
                                         "entry\tnothing\thex:\tcompressed\n");
    forBothSources(packPath, [](PackFileVfs& pack) {
        EXPECT_EQ(contentOf(pack, "zeros"), std::string(20000000, '\0'));
        EXPECT_EQ(contentOf(pack, "nothing"), "");
        EXPECT_EQ(pack.fileSize(P("nothing")), 0);
    });
}

TEST(PackFileVfs, APackCutShortAfterMountingThrowsInsteadOfReadingGarbage) {
    Ostrel::Test::TempFolder folder;
    const std::string packPath = rawPack(folder, "entry\tbig\tzeros:100000\nentry\tsmall\ttext:x\n");
    PackFileVfs pack(P(packPath));
    // The cut falls inside the 100000 stored bytes of big, so its recorded range now reaches past
    // the end of the file. Mounting had to come first, as the shortened pack isn't meant to load.
    fs::resize_file(packPath, 5000);
    EXPECT_THROW(contentOf(pack, "big"), Exception);
}

// Every regular file below folder, relative to it.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> found;
    // Folders are skipped, so an empty one left behind doesn't show. The iteration order is
    // unspecified, hence the sort below.
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            found.push_back(fs::relative(item.path(), folder).generic_string());
    std::sort(found.begin(), found.end());
    return found;
}

// Extraction stops at the first entry it cannot write in full, which leaves neither a partial file
// nor a temporary; the entries before it stay, and a file the failed entry would have replaced
// keeps its old content.
TEST(PackTool, AFailedExtractionLeavesNoPartialFile) {
    Ostrel::Test::TempFolder folder;
    struct Row {
        const char* name;
        std::string recipe;
        std::string limit; // a file size limit for the tool, in the shell's blocks; empty: none
        const char* error;
    };
    // The limited rows write 1048576 bytes against 64 blocks, far less whether the shell counts
    // 512 or 1024 bytes to a block.
    const Row rows[] = {
        {"wrong checksum", "record\tdocs/b.txt\tauto\t3\t1\thex:789c4b4c4a0600024d0128\n", "", "Error while uncompressing data"},
        {"inflates to fewer bytes", "record\tdocs/b.txt\tauto\t10\t1\tdeflate:text:abc\n", "",
         "Invalid data pack: the entry 'docs/b.txt' does not inflate to its recorded 10 bytes"},
        {"full disk, stored", "entry\tdocs/b.txt\tzeros:1048576\n", "64", "File too large"},
        {"full disk, compressed", "entry\tdocs/b.txt\tzeros:1048576\tcompressed\n", "64", "File too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The bad entry stands between two good ones: a.txt must be there afterwards, and c.txt
        // must not, because extraction stops.
        const std::string packPath = rawPack(folder, "entry\tdocs/a.txt\ttext:first\n" + row.recipe + "entry\tdocs/c.txt\ttext:after\n");
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(replacing ? "over an older file" : "into an empty folder");
            const std::string out = folder / "out";
            fs::remove_all(out);
            fs::create_directories(out);
            if (replacing)
                writeText(out + "/docs/b.txt", "old");
            // SIGXFSZ is ignored, so that writing past the limit fails with EFBIG as a full disk fails.
            const std::string limit = row.limit.empty() ? "" : "trap '' XFSZ; ulimit -f " + row.limit + "; ";
            // exec puts the tool in the shell's place, so it inherits the limit and the ignored
            // signal, and its exit code is the one seen below.
            const std::string command = limit + "exec " + tool() + " extract " + packPath + " " + out + " 2> " + folder / "errors";
            EXPECT_EQ(WEXITSTATUS(std::system(("sh -c \"" + command + "\"").c_str())), 2);
            EXPECT_THAT(readText(folder / "errors"), ::testing::HasSubstr(row.error));
            // The full list of files also reveals a temporary file under whatever name.
            EXPECT_EQ(filesBelow(out), replacing ? (std::vector<std::string>{"docs/a.txt", "docs/b.txt"}) : std::vector<std::string>{"docs/a.txt"});
            EXPECT_EQ(readText(out + "/docs/a.txt"), "first");
            if (replacing) {
                EXPECT_EQ(readText(out + "/docs/b.txt"), "old");
            }
        }
    }
}

// A pack of 100,000 entries mounts from memory and from its file, and every entry reads back as the
// file it was made from; the tool's extraction of it equals the folder.
TEST(PackFileVfs, HundredThousandEntries) {
    // In memory when the machine has a memory file system: the test is about the pack, not the disk.
    Ostrel::Test::TempFolder folder(fs::is_directory("/dev/shm") ? "/dev/shm" : "");
    const int count = 100000;
    std::vector<std::string> names;
    std::vector<std::string> contents;
    for (int i = 0; i < count; ++i) {
        // The number i makes each name unique and the remainders spread the files over 97 * 13 =
        // 1261 folders. For i = 100 the name is d3/s9/f100.png.
        names.push_back("d" + std::to_string(i % 97) + "/s" + std::to_string(i % 13) + "/f" + std::to_string(i) +
                        (i % 10 == 0 ? ".png" : ".txt"));
        std::string content;
        // Repeats the text i % 9 times, so every ninth file is empty, and i = 11 gives "entry 11
        // entry 11 ".
        for (int k = 0; k < i % 9; ++k)
            content += "entry " + std::to_string(i) + " ";
        contents.push_back(content);
        writeText(folder / ("src/" + names.back()), content);
    }
    const std::string packPath = folder / "big.pack";
    ASSERT_EQ(run(tool() + " create " + packPath + " " + folder.path() + "/src --seed 123"), 0);

    forBothSources(packPath, [&](PackFileVfs& pack) {
        EXPECT_EQ(pack.getFiles(Path(), Io::RECURSIVE, {}).size, count);
        std::string buffer;
        for (int i = 0; i < count; ++i) {
            const Path path = P(names[size_t(i)]);
            // ASSERT leaves just this lambda, which stops a flood of failures for one source while
            // the other is still checked.
            ASSERT_EQ(pack.fileSize(path), int64_t(contents[size_t(i)].size())) << names[size_t(i)];
            AutoPtr<Io::SeekableBinaryInputStream> in = pack.openForReading(path);
            // One byte more than the entry holds, so a stream that ran on into the next entry
            // would return too much. The spare byte is removed before the comparison.
            buffer.assign(contents[size_t(i)].size() + 1, '\0');
            ASSERT_EQ(in->read(buffer.data(), int64_t(buffer.size())), int64_t(contents[size_t(i)].size()));
            buffer.pop_back();
            ASSERT_EQ(buffer, contents[size_t(i)]) << names[size_t(i)];
        }
    });

    ASSERT_EQ(run(tool() + " extract " + packPath + " " + folder.path() + "/out"), 0);
    // diff also fails on files that exist on one side alone, so missing and surplus files are both
    // found.
    EXPECT_EQ(run("diff -r " + folder.path() + "/src " + folder.path() + "/out"), 0);
}

} // namespace
