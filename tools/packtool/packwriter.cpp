/*
 * Lays out a pack from front to back on an open FILE: a plain header, the scrambled entry bytes,
 * the scrambled directory block and its plain 8-byte size. addFile and addRaw write entry bytes at
 * once and only gather the records in memory. finish turns those records into the directory, so it
 * has to be called once, after the last entry. The FILE is flushed but not closed here; that stays
 * with the caller.
 */
#include "tools/packtool/packwriter.h"

#include "ostrellib/io/packfilevfs.h"

#include <zlib.h>

#include <stdexcept>

namespace Ostrel::PackTool {

namespace {

// Least significant byte first on any machine: 0x0102 over 4 bytes gives 02 01 00 00.
void appendLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(char(uint8_t(value >> (8 * i))));
    }
}

} // namespace

std::string deflateBytes(const std::string& plain, int level) {
    // compressBound gives the worst case, so the output cannot run out of room. compress2 then
    // overwrites size with the length really used, which the resize below needs.
    uLongf size = compressBound(uLong(plain.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                  uLong(plain.size()), level) != Z_OK) {
        throw std::runtime_error("zlib could not compress");
    }
    out.resize(size);
    return out;
}

PackWriter::PackWriter(std::FILE* out, uint32_t seed, uint32_t guard)
    : m_out(out), m_seed(seed), m_entryState(PackKeystream::fromSeed(seed).state()) {
    std::string header;
    appendLe(header, guard, 4);
    appendLe(header, seed, 4);
    writePlain(header);
}

void PackWriter::writePlain(const std::string& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_out) != bytes.size()) {
        throw std::runtime_error("cannot write the pack");
    }
    m_written += int64_t(bytes.size());
}

void PackWriter::writeScrambled(std::string bytes, uint64_t& state) {
    PackKeystream keys(state);
    keys.apply(reinterpret_cast<uint8_t*>(bytes.data()), int64_t(bytes.size()));
    // Handing the state back lets the next entry continue the keystream where this one stopped.
    state = keys.state();
    writePlain(bytes);
}

bool PackWriter::addFile(const std::string& path, const std::string& content, bool compress, int level) {
    if (compress) {
        std::string packed = deflateBytes(content, level);
        // An equal size does not count as smaller: 100 bytes that deflate to 100 are stored with
        // flag 0.
        if (packed.size() < content.size()) {
            const int64_t storedSize = int64_t(packed.size());
            addRaw(path, std::move(packed), storedSize, int64_t(content.size()), 1);
            return true;
        }
    }
    addRaw(path, content, int64_t(content.size()), int64_t(content.size()), 0);
    return false;
}

void PackWriter::addRaw(const std::string& path, const std::string& stored, int64_t storedSize, int64_t size, uint8_t flag) {
    writeScrambled(stored, m_entryState);
    m_records += path;
    m_records.push_back('\0');
    appendLe(m_records, uint64_t(storedSize), 8);
    appendLe(m_records, uint64_t(size), 8);
    m_records.push_back(char(flag));
    m_anyRecord = true;
}

int64_t PackWriter::finish() {
    std::string block;
    // A block override beats a records override, and is not deflated. Even an empty one counts as
    // set. With no override and no record the block stays empty.
    if (m_blockOverride) {
        block = *m_blockOverride;
    } else if (m_recordsOverride) {
        block = deflateBytes(*m_recordsOverride, Z_DEFAULT_COMPRESSION);
    } else if (m_anyRecord) {
        block = deflateBytes(m_records, Z_DEFAULT_COMPRESSION);
    }
    const int64_t blockSize = int64_t(block.size());
    uint64_t directoryState = PackKeystream::fromSeed(m_seed).state();
    writeScrambled(std::move(block), directoryState);
    std::string size;
    appendLe(size, uint64_t(m_sizeOverride.value_or(blockSize)), 8);
    writePlain(size);
    if (std::fflush(m_out) != 0) {
        throw std::runtime_error("cannot write the pack");
    }
    return m_written;
}

} // namespace Ostrel::PackTool
