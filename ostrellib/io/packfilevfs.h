#pragma once

// PackFileVfs: the read-only file system over one data pack, held in a file or in memory. A data
// pack carries many files back to back, each stored as is or zlib-compressed, followed by a
// compressed directory; entry bytes and directory are scrambled with the pack keystream.
//
//     PackFileVfs pack(ArrayView<const uint8_t>(bytes.data, bytes.size));   // bytes outlive pack
//     AutoPtr<Io::SeekableBinaryInputStream> in = pack.openForReading(Io::Path(u"gui/bg0.png"));
//     Array<uint8_t> content(pack.fileSize(Io::Path(u"gui/bg0.png")));
//     in->read(content.data, content.size);   // one read returns the whole entry
//
// Layout (integers little-endian; L is the pack's length, S the directory block's size):
//
//     0        4   guard 0x36548521
//     4        4   seed (unsigned 32-bit), starts both keystreams
//     8        ..  entry area: each record's stored bytes in record order, scrambled with the entry
//                  keystream, which starts at offset 8 and runs on through the whole area
//     L-8-S    S   directory block: one zlib stream of the records, scrambled with the directory
//                  keystream, which starts afresh at the block's first byte
//     L-8      8   S, signed 64-bit
//
// A record of the inflated directory: the path (UTF-8, "/" separators) ended by a 0 byte; stored
// size (signed 64-bit, the bytes in the entry area); size (signed 64-bit, the file's size, inflated
// when compressed); compressed flag (1 byte: 0 stored, anything else a zlib stream). An entry's
// offset is 8 plus the stored sizes of all records before it. Of records with the same path the
// later one wins; the earlier one still takes its place in the entry area.
//
// The keystream (PackKeystream below) is counter-based SplitMix64. Its 64-bit state is
// (seed << 32) + the number of bytes scrambled so far. The key byte for state s is byte (s & 7),
// counting from the least significant, of
//
//     mix(0x9E3779B97F4A7C15 * ((s >> 3) + 1))
//     mix(z): z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9; z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
//             return z ^ (z >> 31)        (all arithmetic modulo 2^64)
//
// and each step adds 1 to the state. So the keystream of seed k is the little-endian byte sequence
// of the SplitMix64 outputs from state (k << 29) * 0x9E3779B97F4A7C15, and advancing n steps is
// adding n. Scrambling XORs each byte with its key byte, and is its own inverse. For seed 0 the
// stream begins af cd 1d 7b 39 a8 20 e2 (0xE220A8397B1DCDAF, the first SplitMix64 output).
//
// A pack from outside is checked while it loads and while its entries are read: whatever it holds,
// reading it neither crashes nor reaches outside the pack, and a record whose path could leave the
// folder it is extracted into, or could not be installed on Windows as it is (entryPathFault),
// makes the pack invalid. Such faults throw Exception "Invalid data pack: " + what is
// wrong; the directory's own format errors keep their messages ("Could not load object from the
// stream.", "checkGuard() failed. Guard: <n>", "Error while uncompressing data").

#include "ostrellib/common/api.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/stream.h"
#include "ostrellib/io/vfs.h"
#include "ostrellib/utility/variant.h"

#include <cstdint>

namespace Ostrel {

class PackKeystream {
public:
    static constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

    static constexpr PackKeystream fromSeed(uint32_t seed) { return PackKeystream(uint64_t(seed) << 32); }
    constexpr explicit PackKeystream(uint64_t state) : m_state(state) {}

    constexpr uint64_t state() const { return m_state; }
    // The same as n steps.
    constexpr void advance(uint64_t n) { m_state += n; }

    static constexpr uint64_t mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    static constexpr uint64_t word(uint64_t state) { return mix(kGolden * ((state >> 3) + 1)); }

    static constexpr uint8_t keyByte(uint64_t state) { return uint8_t(word(state) >> (8 * (state & 7))); }

    constexpr uint8_t next() { return keyByte(m_state++); }

    // XORs count bytes with the next count key bytes (eight at a time where the processor can).
    OSTRELLIB_API void apply(uint8_t* data, int64_t count);

private:
    uint64_t m_state;
};

class OSTRELLIB_API PackFileVfs : public Io::VirtualFileSystem {
public:
    static constexpr uint32_t kGuard = 0x36548521u;
    // Limits of what a pack may hold: the inflated directory, its records, and one compressed
    // entry's size (callers read an entry whole into a 32-bit array).
    static constexpr int64_t kMaxDirectoryBytes = 64ll << 20;
    static constexpr int64_t kMaxRecords = 1ll << 20;
    static constexpr int64_t kMaxCompressedEntrySize = 2147483647;
    // Deflate cannot expand more than this (plus a few bytes of framing): a compressed entry that
    // claims more for its stored size is refused before anything is allocated.
    static constexpr int64_t kMaxInflateRatio = 1032;

    struct Entry {
        String key;
        int64_t storedSize;
        int64_t size;
        int64_t offset;
        uint64_t keyState;
        int64_t index;
        uint8_t compressed;
    };

    // Loads header and directory from the pack file (a missing file throws Exception::fileAccess).
    explicit PackFileVfs(const Io::Path& file);
    // The same from memory; the bytes must stay valid and unchanged for the life of this object and
    // of every stream opened from it.
    explicit PackFileVfs(ArrayView<const uint8_t> bytes);
    ~PackFileVfs() override;

    // Whether the file begins with the guard; false for any failure.
    static bool isPackFile(const Io::Path& file);

    // Why an entry path (generic, "/" separators) could not be extracted and installed as it is,
    // or null: it is empty, absolute or names a drive; or one of its components is empty, "." or
    // ".." (also once Windows has dropped trailing dots and blanks), holds a control character or
    // one of \ : * ? " < > |, ends in a dot or blank, or is a device name (CON PRN AUX NUL COM1-9
    // LPT1-9, in any case, with or without an extension). The loader refuses such records and the
    // pack tool such files.
    static const char16_t* entryPathFault(const String& path);

    // A stored entry streams from the pack; a compressed one is inflated whole and checked first.
    // An unknown path throws Exception::fileAccess.
    AutoPtr<Io::SeekableBinaryInputStream> openForReading(const Io::Path& path) override;
    // Lookups are exact and case-sensitive on the generic form ("docs\A.txt" finds docs/A.txt).
    bool fileExists(const Io::Path& path) const override;
    // The record index; an unknown path throws "PackFileVfs::fileId() - fileName not recognized.".
    uint64_t fileId(const Io::Path& path) const override;
    // The file's size (not its stored size); -1 for an unknown path.
    int64_t fileSize(const Io::Path& path) const override;
    // The entries directly in folder (exact, case-sensitive), or with RECURSIVE everywhere below it
    // (everything for the empty folder), in key order. The extensions are always lower-cased, and
    // compared with the entries' extensions as stored.
    Stack<Io::Path> getFiles(const Io::Path& folder, Flags<Io::GetFiles> flags, ArrayView<const String> extensions) override;

private:
    AutoPtr<Io::SeekableBinaryInputStream> openSource() const;
    const Entry* find(const Io::Path& path) const;
    void load();
    void loadDirectory();

    Variant<Io::Path, ArrayView<const uint8_t>> m_source;
    uint32_t m_seed = 0;
    int64_t m_directorySize = 0;
    int64_t m_directoryStart = 0;
    // Sorted by key (UTF-16 units as unsigned numbers), one entry per key.
    Stack<Entry> m_entries;
};

} // namespace Ostrel
