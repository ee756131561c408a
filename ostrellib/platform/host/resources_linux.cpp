// Stands for the kernel's module and resource functions (GetModuleHandleExW, GetModuleHandleW(NULL),
// FindResourceW, LoadResource, SizeofResource, LockResource, and the string-table lookup behind
// LoadStringW): modules are the loaded ELF objects, found with dladdr and dl_iterate_phdr, and
// resources are notes in their note segments (resources.h describes the layout).

#include "ostrellib/platform/host/resources.h"

#include "ostrellib/platform/host/host.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace Ostrel::Host {

namespace {

constexpr unsigned long ERROR_MOD_NOT_FOUND_VALUE = 126;
constexpr unsigned long ERROR_RESOURCE_NAME_NOT_FOUND_VALUE = 1814;
constexpr char kOwner[] = "OSTREL"; // with its terminator: the note's name of 7 bytes

// Carries the request into the dl_iterate_phdr callback and the answer back out. name is a view
// and data points into the mapped image, so no bytes are copied.
struct Search {
    const void* module = nullptr; // null: the first object listed, the program
    ResourceKind kind = RESOURCE_KIND_FILE;
    std::string_view name;
    const unsigned char* data = nullptr;
    size_t size = 0;
    bool found = false;
};

uint32_t readWord(const unsigned char* at) {
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Rounds up to a multiple of alignment: padded(7, 4) is 8, and padded(8, 4) stays 8.
size_t padded(size_t size, size_t alignment) { return (size + alignment - 1) / alignment * alignment; }

bool equalAsciiNoCase(std::string_view a, const unsigned char* b, size_t bSize) {
    if (a.size() != bSize)
        return false;
    for (size_t i = 0; i < bSize; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// The address dladdr reports as the object's base: the start of its lowest loadable segment's page.
uintptr_t mappedBase(const dl_phdr_info& info) {
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info.dlpi_phnum; ++i)
        if (info.dlpi_phdr[i].p_type == PT_LOAD && info.dlpi_phdr[i].p_vaddr < lowest)
            lowest = info.dlpi_phdr[i].p_vaddr;
    // Without a loadable segment there is no base; 0 matches no module handle that is not null.
    if (lowest == UINTPTR_MAX)
        return 0;
    const uintptr_t page = uintptr_t(::getpagesize());
    // The mask needs a power-of-two page size. With pages of 4096 bytes, a load address of 0x10000
    // and a lowest segment at 0x1234 give 0x11000.
    return (uintptr_t(info.dlpi_addr) + lowest) & ~(page - 1);
}

// Steps from note to note and leaves at the first match. The sizes come from the image, so they
// are compared with the bytes left before a pointer moves on; a note that does not fit ends the
// walk.
void searchNotes(const unsigned char* begin, const unsigned char* end, size_t alignment, Search& search) {
    const unsigned char* at = begin;
    while (end - at >= 12) {
        const uint32_t nameSize = readWord(at), descSize = readWord(at + 4), type = readWord(at + 8);
        const unsigned char* name = at + 12;
        if (size_t(end - name) < padded(nameSize, alignment))
            return;
        const unsigned char* desc = name + padded(nameSize, alignment);
        if (size_t(end - desc) < descSize)
            return;
        // sizeof kOwner counts the terminator, so the name must be exactly 7 bytes. The descSize
        // test keeps the subtraction below from wrapping around.
        if (type == search.kind && nameSize == sizeof kOwner && std::memcmp(name, kOwner, sizeof kOwner) == 0 &&
            descSize >= 4) {
            const uint32_t keySize = readWord(desc);
            if (padded(keySize, 4) <= descSize - 4 && equalAsciiNoCase(search.name, desc + 4, keySize)) {
                // For the name "101" and a descriptor of 20 bytes, keySize 3 is padded to 4,
                // offset is 8, and 12 bytes of data remain.
                const size_t offset = 4 + padded(keySize, 4);
                search.data = desc + offset;
                search.size = descSize - offset;
                search.found = true;
                return;
            }
        }
        // Checked after the match, so a last note without its trailing padding can still be found.
        if (size_t(end - desc) < padded(descSize, alignment))
            return;
        at = desc + padded(descSize, alignment);
    }
}

int visitModule(dl_phdr_info* info, size_t, void* context) {
    Search& search = *static_cast<Search*>(context);
    // Returning 0 moves dl_iterate_phdr on to the next object. A null module skips this test, so
    // the first object listed is searched and the walk ends there.
    if (search.module && mappedBase(*info) != reinterpret_cast<uintptr_t>(search.module))
        return 0;
    for (int i = 0; i < info->dlpi_phnum && !search.found; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const auto* begin = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
        searchNotes(begin, begin + header.p_memsz, header.p_align == 8 ? 8 : 4, search);
    }
    return 1; // the module asked for has been seen: stop
}

int firstModule(dl_phdr_info* info, size_t, void* context) {
    *static_cast<const void**>(context) = reinterpret_cast<const void*>(mappedBase(*info));
    return 1;
}

} // namespace

const void* moduleFromAddress(const void* address) {
    Dl_info info {};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fbase) {
        setLastError(ERROR_MOD_NOT_FOUND_VALUE);
        return nullptr;
    }
    return info.dli_fbase;
}

const void* programModule() {
    const void* module = nullptr;
    ::dl_iterate_phdr(firstModule, &module);
    return module;
}

// module is compared with mappedBase, so it has to be a base address such as moduleFromAddress or
// programModule returns. On failure data and size stay untouched and the last error is set.
bool findResource(const void* module, ResourceKind kind, std::string_view name, const unsigned char*& data,
                  size_t& size) {
    Search search;
    search.module = module;
    search.kind = kind;
    search.name = name;
    ::dl_iterate_phdr(visitModule, &search);
    if (!search.found) {
        setLastError(ERROR_RESOURCE_NAME_NOT_FOUND_VALUE);
        return false;
    }
    data = search.data;
    size = search.size;
    return true;
}

} // namespace Ostrel::Host
