/*
 * Loads the directory of a scrambled data pack into a sorted table and answers opens, lookups and
 * listings from it. Both constructors run load(), which checks the guard, keeps the seed and
 * locates the directory block; loadDirectory() then inflates that block, checks its records and
 * sorts them. Later calls reach the table through find() or walk it in key order. Opening an entry
 * takes a fresh source from openSource(), so open streams share no position. PackFileInputStream
 * descrambles as it reads, keeping its keystream in step with its position, and a
 * DeflateInputStream on top of it unpacks compressed data.
 */
#include "ostrellib/io/packfilevfs.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/io/arraystream.h"
#include "ostrellib/io/deflatestream.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/platform/host/cpufeatures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace Ostrel {

using Io::Path;
using Io::SeekableBinaryInputStream;

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\io\\packfilevfs.cpp(";

[[noreturn]] void throwCouldNotLoad() { throw Exception(String(u"Could not load object from the stream.")); }

[[noreturn]] void throwInvalid(const String& what) { throw Exception(String(u"Invalid data pack: ") + what); }

String quotedPath(const String& key) { return String(u"'") + key + String(u"'"); }

// Works from the last byte down, so the result does not depend on the host's byte order: 21 85 54
// 36 with a count of 4 gives 0x36548521. The count may be at most 8; with fewer bytes the upper
// bits stay zero.
uint64_t readLe(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Callers use the buffer without looking at a length, so a short read has to end in an exception
// here.
void readExactly(SeekableBinaryInputStream& stream, uint8_t* buffer, int64_t count) {
    if (stream.read(buffer, count) != count) {
        throwCouldNotLoad();
    }
}

// The ASCII characters that Windows does not allow in a name: controls and \ : * ? " < > |.
constexpr std::array<bool, 0x80> kForbiddenInNames = [] {
    std::array<bool, 0x80> forbidden{};
    for (int c = 0; c < 0x20; ++c) {
        forbidden[size_t(c)] = true;
    }
    // The slash is left out because entryPathFault() treats it as the separator before it consults
    // this table.
    for (const char c : std::string_view("\\:*?\"<>|")) {
        forbidden[size_t(c)] = true;
    }
    return forbidden;
}();

// Windows' device names, which name the device whatever the extension ("nul.txt" is NUL).
bool namesDevice(std::u16string_view name) {
    // Cuts at the first dot, so "com1.tar.gz" is judged by "com1". Without a dot, find() returns
    // npos and substr() takes the whole name.
    std::u16string_view stem = name.substr(0, name.find(u'.'));
    // Blanks before the extension are dropped too ("con .txt").
    while (!stem.empty() && stem.back() == u' ') {
        stem.remove_suffix(1);
    }
    // This test also protects the copy below, since upper has room for four units only.
    if (stem.size() != 3 && stem.size() != 4) {
        return false;
    }
    char16_t upper[4];
    std::transform(stem.begin(), stem.end(), upper, [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; });
    const std::u16string_view word(upper, stem.size());
    if (word.size() == 3) {
        return word == u"CON" || word == u"PRN" || word == u"AUX" || word == u"NUL";
    }
    // The word has exactly four units here, so word[3] exists. "COM0" and "COMA" pass as ordinary
    // names.
    return (word.starts_with(u"COM") || word.starts_with(u"LPT")) && word[3] >= u'1' && word[3] <= u'9';
}

} // namespace

// Returns a string literal that callers put after the quoted path in their message, so each text
// must read on from there. The first fault met wins.
const char16_t* PackFileVfs::entryPathFault(const String& path) {
    // One pass over the path: it runs for every record of every pack that loads.
    const std::u16string_view whole(path.getData(), size_t(path.getLength()));
    if (whole.empty()) {
        return u"is empty";
    }
    if (whole[0] == u'/' || (whole.size() >= 2 && whole[1] == u':')) {
        return u"is absolute or names a drive";
    }
    // The loop runs one step past the last unit, so the end of the path closes the last component
    // just as a slash would. The end test must come first in the condition, because whole[i] does
    // not exist there.
    size_t start = 0;
    bool onlyDotsAndBlanks = true;
    for (size_t i = 0;; ++i) {
        if (i == whole.size() || whole[i] == u'/') {
            // Windows drops trailing dots and blanks, which makes ".. " and "..." climb or vanish.
            if (onlyDotsAndBlanks) {
                // The flag starts out true, so a component without units is caught here too:
                // "a//b" and the trailing slash of "a/" both fail.
                return u"has an empty, '.' or '..' component";
            }
            // The component holds at least one unit by now, or the test above would have returned,
            // so whole[i - 1] belongs to it.
            if (whole[i - 1] == u'.' || whole[i - 1] == u' ') {
                return u"has a component ending in a dot or blank";
            }
            if (namesDevice(whole.substr(start, i - start))) {
                return u"names a device of Windows";
            }
            if (i == whole.size()) {
                return nullptr;
            }
            start = i + 1;
            onlyDotsAndBlanks = true;
            continue;
        }
        // The table covers 128 characters, so units from 0x80 up must be kept away from the index;
        // they are allowed in names.
        const char16_t c = whole[i];
        // A colon would name an alternate data stream of the file before it.
        if (c < 0x80 && kForbiddenInNames[c]) {
            return u"holds a character Windows does not allow in names";
        }
        onlyDotsAndBlanks = onlyDotsAndBlanks && (c == u'.' || c == u' ');
    }
}

namespace {

// Whole key words XORed onto data, words of them from the block number on (little-endian hosts).
void xorWords(uint8_t* data, int64_t words, uint64_t block) {
    // Gives the same key bytes as PackKeystream::keyByte, but only when the state is a multiple of
    // 8, so that block is state >> 3. The memcpy calls allow data at any alignment.
    for (int64_t i = 0; i < words; ++i) {
        uint64_t value;
        std::memcpy(&value, data + 8 * i, sizeof value);
        value ^= PackKeystream::mix(PackKeystream::kGolden * (block + 1 + uint64_t(i)));
        std::memcpy(data + 8 * i, &value, sizeof value);
    }
}

// The same eight words at a time, for processors with 64-bit vector multiplication.
using EightWords = uint64_t __attribute__((vector_size(64)));

__attribute__((target("avx512f,avx512dq"))) void xorWordsWide(uint8_t* data, int64_t words, uint64_t block) {
    // The lanes hold the "+ 1" of the scalar formula plus the word's place in the group: with
    // block 5 the first round multiplies 6 to 13 by kGolden.
    const EightWords lanes = {1, 2, 3, 4, 5, 6, 7, 8};
    int64_t i = 0;
    for (; i + 8 <= words; i += 8) {
        // These four lines are PackKeystream::mix written out for vectors. A change to one needs
        // the same change in the other, or processors would disagree about the content of a pack.
        EightWords z = (lanes + (block + uint64_t(i))) * PackKeystream::kGolden;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        EightWords value;
        std::memcpy(&value, data + 8 * i, sizeof value);
        value ^= z;
        std::memcpy(data + 8 * i, &value, sizeof value);
    }
    // Up to seven words are left; the block number moves on by the words already done.
    xorWords(data + 8 * i, words - i, block + uint64_t(i));
}

} // namespace

// Runs in three stages: single bytes up to a word boundary of the keystream, whole words, then the
// remaining bytes. With state & 7 at 5 and 30 bytes, that is 3 bytes, 3 words and 3 bytes, and the
// state grows by 30. Splitting the data over several calls gives the same result as one call.
void PackKeystream::apply(uint8_t* data, int64_t count) {
    // The state lives in a local: data may alias this object.
    uint64_t state = m_state;
    while (count > 0 && (state & 7) != 0) {
        *data++ ^= keyByte(state++);
        --count;
    }
    // Whole words match the byte-wise definition only on little-endian hosts; others do all the
    // work in the last loop.
    if constexpr (std::endian::native == std::endian::little) {
        const int64_t words = count >> 3;
        // The processor is asked at run time because xorWordsWide() uses instructions that not
        // every x86 processor has. Below eight words its vector loop would not run once.
        if (words >= 8 && Host::hasAvx512Dq()) {
            xorWordsWide(data, words, state >> 3);
        } else {
            xorWords(data, words, state >> 3);
        }
        data += 8 * words;
        count -= 8 * words;
        state += uint64_t(8 * words);
    }
    while (count > 0) {
        *data++ ^= keyByte(state++);
        --count;
    }
    m_state = state;
}

// The stream over one stored entry (or the directory block): it reads the source from the entry's
// start and descrambles, and never reaches beyond the entry's length.
class PackFileInputStream : public SeekableBinaryInputStream {
public:
    // Takes over the source and places it at the entry's first byte, so reading can start without
    // a seek. The state must be the keystream's state for that byte.
    PackFileInputStream(AutoPtr<SeekableBinaryInputStream>&& source, int64_t start, int64_t length, uint64_t state)
        : m_source(std::move(source)), m_start(start), m_length(length), m_startState(state), m_state(state) {
        m_source->seekgImpl(start, Io::FROM_BEGINNING);
    }

    int64_t tellg() const override { return m_position; }

    // The checks come before any change, so a refused target leaves position, keystream and end
    // flag as they were. The end itself is a valid target: with a length of 100, offset -8 from
    // the end gives 92, and 0 gives 100.
    void seekgImpl(int64_t offset, Io::SeekOrigin origin) override {
        int64_t target = 0;
        bool representable = true;
        switch (origin) {
        case Io::FROM_BEGINNING: target = offset; break;
        // Offsets come from the caller, and a signed sum that overflows is undefined in C++, so
        // the addition reports it instead.
        case Io::FROM_CURRENT: representable = !__builtin_add_overflow(m_position, offset, &target); break;
        case Io::FROM_END: representable = !__builtin_add_overflow(m_length, offset, &target); break;
        default: throwStop(kStopSource, 56);
        }
        if (!representable || target < 0 || target > m_length) {
            throw Exception(String(u"Error seeking packed file stream"));
        }
        m_source->seekgImpl(m_start + target, Io::FROM_BEGINNING);
        m_position = target;
        // The keystream is a counter, so the state for a position is the start state plus that
        // position, with no need to run through the bytes between.
        m_state = PackKeystream(m_startState);
        m_state.advance(uint64_t(target));
        m_end = false;
    }

protected:
    int64_t readImpl(void* buffer, int64_t count) override {
        // Clips the request to what the entry has left: with length 10, position 8 and a count of
        // 4, k is 2. The position never exceeds the length, so the remainder is not negative.
        const int64_t k = count < m_length - m_position ? count : m_length - m_position;
        if (k > 0) {
            // A pack that has been cut short since it was mounted must not hand out bytes that were
            // never read.
            if (m_source->read(buffer, k) != k) {
                throwInvalid(String(u"the pack ends inside an entry"));
            }
            m_position += k;
            // Position and keystream must move by the same k, or the bytes of later reads would be
            // descrambled with the wrong key.
            m_state.apply(static_cast<uint8_t*>(buffer), k);
        }
        // Only a request for more than was left sets the flag. A read that stops exactly at the
        // end leaves it clear until the next one.
        if (k < count) {
            m_end = true;
        }
        return k > 0 ? k : 0;
    }

    bool eofImpl() const override { return m_end; }

private:
    AutoPtr<SeekableBinaryInputStream> m_source;
    int64_t m_start;
    int64_t m_length;
    int64_t m_position = 0;
    bool m_end = false;
    // Kept unchanged as the state for position 0, from which seekgImpl() computes.
    uint64_t m_startState;
    PackKeystream m_state;
};

PackFileVfs::PackFileVfs(const Path& file) : m_source(file) { load(); }

PackFileVfs::PackFileVfs(ArrayView<const uint8_t> bytes) : m_source(bytes) { load(); }

PackFileVfs::~PackFileVfs() = default;

// Looks at the first four bytes only, so true does not promise that the pack loads. A missing or
// short file gives false, not an exception.
bool PackFileVfs::isPackFile(const Path& file) {
    try {
        Io::FileInputStream stream(file);
        uint8_t guard[4];
        return stream.read(guard, 4) == 4 && uint32_t(readLe(guard, 4)) == kGuard;
    } catch (...) {
        return false;
    }
}

// Makes a new stream per call, with a position of its own. For a pack in memory the stream refers
// to the caller's bytes without copying them.
AutoPtr<SeekableBinaryInputStream> PackFileVfs::openSource() const {
    return m_source.visit([](const auto& source) -> AutoPtr<SeekableBinaryInputStream> {
        if constexpr (std::is_same_v<std::decay_t<decltype(source)>, Path>) {
            return AutoPtr<SeekableBinaryInputStream>(new Io::FileInputStream(source));
        } else {
            return AutoPtr<SeekableBinaryInputStream>(new Io::MemoryInputStream(source.data, source.count));
        }
    });
}

// Reads the header, then the last eight bytes, and derives the layout from both. A pack of 100
// bytes with a directory size of 30 has its directory at 62 to 91, the size field at 92 to 99 and
// the entry area at 8 to 61.
void PackFileVfs::load() {
    int64_t length = 0;
    {
        AutoPtr<SeekableBinaryInputStream> source = openSource();
        uint8_t field[8];
        readExactly(*source, field, 4);
        const uint32_t guard = uint32_t(readLe(field, 4));
        if (guard != kGuard) {
            throw Exception(String(u"checkGuard() failed. Guard: ") + toString(guard));
        }
        readExactly(*source, field, 4);
        m_seed = uint32_t(readLe(field, 4));
        source->seekgImpl(-8, Io::FROM_END);
        readExactly(*source, field, 8);
        m_directorySize = int64_t(readLe(field, 8));
        // The read above ended at the last byte, so the position is the length of the pack.
        length = source->tellg();
    }
    // The 16 bytes are the header and the size field. A pack shorter than that makes the bound
    // negative, so no size passes. Passing also means that m_directoryStart is at least 8.
    if (m_directorySize < 0 || m_directorySize > length - 16) {
        throwInvalid(String(u"the directory size ") + toString(m_directorySize) + String(u" does not fit a pack of ") +
                     toString(length) + String(u" bytes"));
    }
    m_directoryStart = length - 8 - m_directorySize;
    // A directory size of 0 is a pack without entries. It must not reach the inflater, which would
    // find no zlib stream.
    if (m_directorySize > 0) {
        loadDirectory();
    }
}

void PackFileVfs::loadDirectory() {
    // The whole directory is inflated first (up to its limit), then its records are taken apart.
    std::vector<uint8_t> directory;
    {
        Io::DeflateInputStream inflated(AutoPtr<Io::BinaryInputStream>(
            new PackFileInputStream(openSource(), m_directoryStart, m_directorySize, PackKeystream::fromSeed(m_seed).state())));
        size_t have = 0;
        // The room doubles from 64 KiB until a read leaves some of it unused, which marks the end
        // of the data: 100 KiB fill the first 64, then stop short of 128. The cap lies one byte
        // above the limit, so that a directory of exactly the limit is accepted and a longer one
        // is noticed.
        for (size_t room = size_t(64) << 10;; room = std::min(room * 2, size_t(kMaxDirectoryBytes) + 1)) {
            directory.resize(room);
            const int64_t got = inflated.read(directory.data() + have, int64_t(room - have));
            have += size_t(got);
            if (have > size_t(kMaxDirectoryBytes)) {
                throwInvalid(String(u"the directory inflates to more than ") + toString(kMaxDirectoryBytes) + String(u" bytes"));
            }
            if (have < room) {
                break;
            }
        }
        directory.resize(have);
    }

    const uint8_t* p = directory.data();
    const uint8_t* const end = directory.data() + directory.size();
    int64_t offset = 8;
    int64_t index = 0;
    const PackKeystream entryStream = PackKeystream::fromSeed(m_seed);
    while (p != end) {
        const auto* zero = static_cast<const uint8_t*>(std::memchr(p, 0, size_t(end - p)));
        // After the path's zero byte come two 8-byte sizes and the flag, 17 bytes in all. A path
        // without its zero byte would let fromUtf8() below run past the buffer.
        if (zero == nullptr || end - (zero + 1) < 17) {
            throwCouldNotLoad();
        }
        if (index >= kMaxRecords) {
            throwInvalid(String(u"the directory holds more than ") + toString(kMaxRecords) + String(u" records"));
        }
        // Going through Path turns backslashes into slashes, so the keys have the form that find()
        // looks up.
        const String key = Path(String::fromUtf8(reinterpret_cast<const char*>(p))).genericStr();
        const uint8_t* fields = zero + 1;
        const int64_t storedSize = int64_t(readLe(fields, 8));
        const int64_t size = int64_t(readLe(fields + 8, 8));
        const uint8_t compressed = fields[16];
        p = fields + 17;

        if (const char16_t* reason = entryPathFault(key)) {
            throwInvalid(String(u"the entry path ") + quotedPath(key) + String(u" ") + String(reason));
        }
        // The sizes were read as unsigned, so a set top bit shows up as a negative number. This
        // must be ruled out before the comparison below.
        if (storedSize < 0 || size < 0) {
            throwInvalid(String(u"the entry ") + quotedPath(key) + String(u" has a negative size"));
        }
        // Compares with the space left instead of adding, as offset + storedSize could overflow.
        // With the directory at 62 and offset 50, 12 bytes fit and 13 do not. Accepted entries
        // keep offset at or below m_directoryStart.
        if (storedSize > m_directoryStart - offset) {
            throwInvalid(String(u"the entry ") + quotedPath(key) + String(u" runs past the start of the directory"));
        }
        // fileSize() reports size, while the stream of a stored entry ends at storedSize, so the
        // two must agree.
        if (compressed == 0 && size != storedSize) {
            throwInvalid(String(u"the stored entry ") + quotedPath(key) + String(u" has ") + toString(storedSize) +
                         String(u" bytes but a size of ") + toString(size));
        }
        PackKeystream state = entryStream;
        // One keystream covers the whole entry area, so an entry at offset 50 starts 42 steps
        // after the seed's state.
        state.advance(uint64_t(offset - 8));
        m_entries.push(Entry{key, storedSize, size, offset, state.state(), index, compressed});
        // Offset and index move on for records that a later one with the same path replaces, so
        // duplicates may be dropped only after this loop.
        offset += storedSize;
        ++index;
    }

    // Key order, and of records with the same key only the last.
    auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), byKey)) {
        // The sort must be stable: it keeps records with equal keys in directory order, which puts
        // the latest at the end of its run.
        std::stable_sort(m_entries.begin(), m_entries.end(), byKey);
    }
    int64_t kept = 0;
    for (int64_t i = 0; i < m_entries.size; ++i) {
        // Skips a record when the next has the same key. Keys a, b, b, c keep the first, third and
        // fourth records, moved to places 0, 1 and 2. Moves go only to lower places, so the record
        // at i + 1 is still intact when it is compared.
        if (i + 1 < m_entries.size && m_entries[i + 1].key == m_entries[i].key) {
            continue;
        }
        if (kept != i) {
            m_entries[kept] = std::move(m_entries[i]);
        }
        ++kept;
    }
    m_entries.resize(kept);
}

// The search relies on the key order made by loadDirectory(), and both must use the same
// comparison. The pointer refers into m_entries, which does not change after loading.
const PackFileVfs::Entry* PackFileVfs::find(const Path& path) const {
    const String key = path.genericStr();
    const Entry* first = m_entries.begin();
    const Entry* last = m_entries.end();
    const Entry* at = std::lower_bound(first, last, key, [](const Entry& entry, const String& k) { return entry.key < k; });
    // lower_bound() stops at the first key that is not smaller, which for an unknown path is a
    // different key or the end.
    return at != last && at->key == key ? at : nullptr;
}

AutoPtr<SeekableBinaryInputStream> PackFileVfs::openForReading(const Path& path) {
    const Entry* entry = find(path);
    if (entry == nullptr) {
        throw Exception::fileAccess(path);
    }
    if (entry->compressed == 0) {
        return AutoPtr<SeekableBinaryInputStream>(
            new PackFileInputStream(openSource(), entry->offset, entry->storedSize, entry->keyState));
    }
    if (entry->size > kMaxCompressedEntrySize) {
        throwInvalid(String(u"the entry ") + quotedPath(entry->key) + String(u" claims ") + toString(entry->size) +
                     String(u" bytes, more than an entry may hold"));
    }
    // Dividing the claimed size avoids an overflow that multiplying storedSize could cause. For 10
    // stored bytes, 11415 passes, since 11351 / 1032 is 10, and 11416 is refused. Sizes below 64
    // divide to 0 and pass.
    if ((entry->size - 64) / kMaxInflateRatio > entry->storedSize) {
        throwInvalid(String(u"the entry ") + quotedPath(entry->key) + String(u" claims ") + toString(entry->size) +
                     String(u" bytes from ") + toString(entry->storedSize) + String(u" compressed bytes"));
    }
    Array<uint8_t, HeapAllocator, int64_t> bytes(entry->size);
    {
        Io::DeflateInputStream inflated(AutoPtr<Io::BinaryInputStream>(
            new PackFileInputStream(openSource(), entry->offset, entry->storedSize, entry->keyState)));
        // Data that is too short shows in got, and data that is too long shows in the extra byte
        // read below. Both are refused, so the size given by fileSize() holds for the stream.
        const int64_t got = inflated.read(bytes.data, entry->size);
        // Reading on to the end of the zlib stream makes zlib check the checksum of every byte.
        uint8_t beyond = 0;
        if (got != entry->size || inflated.read(&beyond, 1) != 0) {
            throwInvalid(String(u"the entry ") + quotedPath(entry->key) + String(u" does not inflate to its recorded ") +
                         toString(entry->size) + String(u" bytes"));
        }
    }
    if (bytes.isEmpty()) {
        // An array stream over no bytes would be an uninitialised one.
        return AutoPtr<SeekableBinaryInputStream>(new PackFileInputStream(openSource(), entry->offset, 0, entry->keyState));
    }
    return AutoPtr<SeekableBinaryInputStream>(new Io::ArrayInputStream<HeapAllocator, int64_t>(std::move(bytes)));
}

bool PackFileVfs::fileExists(const Path& path) const { return find(path) != nullptr; }

// The index counts records in directory order, before sorting and before duplicates were dropped.
// For keys a, b, b the ids are 0 and 2, so ids can have gaps and do not index m_entries.
uint64_t PackFileVfs::fileId(const Path& path) const {
    const Entry* entry = find(path);
    if (entry == nullptr) {
        throw Exception(String(u"PackFileVfs::fileId() - fileName not recognized."));
    }
    return uint64_t(entry->index);
}

// An empty file gives 0, so callers must test for a negative result to detect an unknown path.
int64_t PackFileVfs::fileSize(const Path& path) const {
    const Entry* entry = find(path);
    return entry != nullptr ? entry->size : -1;
}

Stack<Path> PackFileVfs::getFiles(const Path& folder, Flags<Io::GetFiles> flags, ArrayView<const String> extensions) {
    Stack<String> lowered;
    for (const String& extension : extensions) {
        String copy(extension);
        copy.toLowerCase();
        lowered.push(std::move(copy));
    }
    const String dir = folder.genericStr();
    // The added slash keeps "gui" from matching "gui2/a.png". The folder must come without a
    // trailing slash: "gui/" would give the prefix "gui//", which no key can contain.
    const String prefix = dir + String(u"/");
    const bool recursive = flags.has(Io::RECURSIVE);
    Stack<Path> found;
    for (const Entry& entry : m_entries) {
        const Path path(entry.key);
        bool inFolder = false;
        if (recursive) {
            // The length test comes first so that memcmp() does not read past a key shorter than
            // the prefix.
            inFolder = dir.isEmpty() ||
                       (entry.key.getLength() > prefix.getLength() &&
                        std::memcmp(entry.key.getData(), prefix.getData(), size_t(prefix.getLength()) * sizeof(char16_t)) == 0);
        } else {
            // A key without a slash has an empty parent, so the empty folder lists the top level.
            inFolder = path.parentDirectory().genericStr() == dir;
        }
        if (!inFolder) {
            continue;
        }
        // An empty list means no filter. Path::extension() gives "png" without the dot, so callers
        // must pass extensions that way too.
        if (!lowered.isEmpty()) {
            const String extension = path.extension();
            if (std::none_of(lowered.begin(), lowered.end(), [&extension](const String& e) { return e == extension; })) {
                continue;
            }
        }
        found.push(path);
    }
    return found;
}

} // namespace Ostrel
