#pragma once

// Writes data packs in the format that PackFileVfs reads (ostrellib/io/packfilevfs.h), entry by
// entry straight into a file, so packs larger than memory can be made.
//
//     PackWriter writer(out, seed);
//     writer.addFile("gui/bg0.png", bytes, false);          // stored
//     writer.addFile("license.txt", text, true);            // compressed when that is smaller
//     writer.finish();
//
// The raw operations write exactly what they are given, checked or not: the tests build damaged
// and hostile packs with them.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace Ostrel::PackTool {

// zlib's format of bytes at a level (-1: zlib's default).
std::string deflateBytes(const std::string& plain, int level);

class PackWriter {
public:
    // Writes the header at once. A pack made of no records has no directory block (S = 0).
    PackWriter(std::FILE* out, uint32_t seed, uint32_t guard = 0x36548521u);

    // A proper entry: compressed (flag 1) when asked and deflating makes it smaller, else stored.
    // Answers whether it was compressed.
    bool addFile(const std::string& path, const std::string& content, bool compress, int level = -1);

    // A record with exactly these fields; stored goes to the entry area as it is (scrambled).
    void addRaw(const std::string& path, const std::string& stored, int64_t storedSize, int64_t size, uint8_t flag);

    // Instead of the records' own: the inflated directory, the directory block as stored before
    // scrambling, or the directory size field.
    void setDirectoryRecords(std::string records) { m_recordsOverride = std::move(records); }
    void setDirectoryBlock(std::string block) { m_blockOverride = std::move(block); }
    void setDirectorySize(int64_t size) { m_sizeOverride = size; }

    // Writes the directory and its size; answers the number of bytes written in all.
    int64_t finish();

private:
    void writeScrambled(std::string bytes, uint64_t& state);
    void writePlain(const std::string& bytes);

    std::FILE* m_out;
    uint32_t m_seed;
    uint64_t m_entryState;
    int64_t m_written = 0;
    std::string m_records;
    bool m_anyRecord = false;
    std::optional<std::string> m_recordsOverride;
    std::optional<std::string> m_blockOverride;
    std::optional<int64_t> m_sizeOverride;
};

} // namespace Ostrel::PackTool
