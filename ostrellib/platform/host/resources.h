#pragma once

// Module handles and the resources embedded in a module. A module handle is the address at which
// the module (the program or a shared library) is mapped, as on Windows. Resources are built into
// each module by cmake/ostrelresources.cmake: one ELF note per resource, of owner "OSTREL", in the
// module's own note segments, so a lookup reads only the module it is given (never one it depends
// on) and needs no registration at load time. The bytes are read in place, inside the module's
// mapped image, and stay valid while the module stays loaded.
//
// Note layout (4-byte aligned): name size 7, descriptor size, type; "OSTREL\0" padded to 8; the
// descriptor: a 32-bit length of the resource's name, the name padded to a multiple of 4, then the
// resource's bytes to the end of the descriptor.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Ostrel::Host {

enum ResourceKind : uint32_t {
    RESOURCE_KIND_FILE = 1,   // resource type "FILE", named
    RESOURCE_KIND_STRING = 2, // string-table entry, named by its id in decimal; UTF-8 text
    RESOURCE_KIND_RCDATA = 3, // raw data (RT_RCDATA), named by its id in decimal
};

// GetModuleHandleExW(FROM_ADDRESS | UNCHANGED_REFCOUNT): the module whose image holds the address;
// null (ERROR_MOD_NOT_FOUND, 126) when none does.
const void* moduleFromAddress(const void* address);

// The program's own module (GetModuleHandleW(NULL)).
const void* programModule();

// FindResourceW, LoadResource, SizeofResource and LockResource: the bytes of the resource of that
// kind and name (compared without regard to ASCII case, as resource names are) in the module; a
// null module means the program's. False (ERROR_RESOURCE_NAME_NOT_FOUND, 1814) when it has none.
bool findResource(const void* module, ResourceKind kind, std::string_view name, const unsigned char*& data,
                  size_t& size);

} // namespace Ostrel::Host
