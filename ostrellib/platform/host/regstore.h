#pragma once

// The registry of the emulated machine: the operations that the Windows registry calls stand for
// (RegOpenKeyExW, RegCreateKeyExW, RegDeleteKeyExW, RegQueryValueExW, RegGetValueW, RegSetValueExW,
// RegDeleteKeyValueW, RegQueryInfoKeyW, RegEnumValueW, RegEnumKeyExW, RegCloseKey, DuplicateHandle
// of a key), with their Windows error codes (host/winerror.h) as results.
//
// What a Windows user of these calls will find:
// - Five root keys, each its own hive file $OSTREL_PREFIX/registry/<ROOT NAME>.reg in the text form
//   of host/regformat.h; a missing file is an empty hive. HKEY_CLASSES_ROOT is a hive of its own
//   (on Windows it is a merged view of the two SOFTWARE\Classes keys), HKEY_CURRENT_USER is not
//   HKEY_USERS\<SID>, there are no symbolic links, no volatile keys, no security descriptors and no
//   32-bit view: a path naming Wow6432Node is an ordinary key.
// - Key and value names are compared through host/casefold.h and keep the case that created them.
//   Only "\" separates levels: "/" is an ordinary character of a name. Names end at their first
//   zero unit, as the Windows calls read them. A name that the file cannot hold (a line break, a
//   lone surrogate) or a key name over 255 units is refused with ERROR_INVALID_PARAMETER; an empty
//   level inside a path ("a\\b", "\a") gives ERROR_BAD_PATHNAME. Keys nest at most 512 levels below
//   their root, as on Windows: createKey refuses a deeper one (ERROR_INVALID_PARAMETER), and a hive
//   file that holds one is damaged (see below).
// - createKey makes one level: every level but the last must exist (ERROR_FILE_NOT_FOUND
//   otherwise). deleteKey refuses a key that has sub-keys, and a root key (ERROR_ACCESS_DENIED).
// - A handle names its key by path. Once that key is gone (deleted here or by another process)
//   every operation on the handle fails with ERROR_KEY_DELETED. Handles are never reused.
// - Access masks are enforced: querying and enumerating values needs KEY_QUERY_VALUE, enumerating
//   sub-keys KEY_ENUMERATE_SUB_KEYS, setting and deleting values KEY_SET_VALUE, creating a sub-key
//   KEY_CREATE_SUB_KEY, the change stamp KEY_NOTIFY. The predefined root handles have every right.
// - Rights of the machine: a hive whose file this user may not write (or whose folder he may not
//   write) stands for a key that needs administrator rights: opening with any write right
//   (KEY_SET_VALUE, KEY_CREATE_SUB_KEY, KEY_CREATE_LINK, DELETE, WRITE_DAC, WRITE_OWNER, so also
//   KEY_WRITE and KEY_ALL_ACCESS) fails with ERROR_ACCESS_DENIED, as does every change; opening with
//   access 0 or KEY_READ works.
// - A damaged hive file is reported on standard error with its file name and line; reads see what
//   could be read, and every change to that hive, and every open with a write right, fails with
//   ERROR_BADDB, so that rewriting the file never loses what it still holds.
// - Several processes share the store: a change takes the in-process lock and an exclusive flock
//   of registry/.lock (one descriptor per process), rereads the hive when its file changed, applies
//   the change and replaces the file atomically (temporary file, fsync, rename, fsync of the
//   folder); readers take no lock and reread the file only when its device, inode, size or change
//   times differ from those of the file the cache was read from (which stays open, so its inode
//   number cannot be reused). A killed writer leaves the old file and a stray temporary file,
//   which the next writer removes.
// - A new machine (no registry folder yet) is seeded with what Windows itself keeps there and the
//   callers read (host/regseed.h lists it). The folder appears whole, so a machine a test seeds by
//   writing its own registry folder is left as it is.
// - REG_EXPAND_SZ data read through getValue without RRF_NOEXPAND has its %NAME% references
//   replaced from this process's environment (host/regexpand.h); unknown names stay as written.
//
// All functions may be called from any thread.

#include <cstdint>
#include <string_view>

namespace Ostrel::Host::Registry {

using KeyHandle = std::uintptr_t;

// The root handles and rights below, and the value types of host/regformat.h, are the numbers of the
// Windows calls. The public registry header spells those its callers use once more;
// ostrellib/platform/registry.cpp asserts that the two agree.

inline constexpr KeyHandle HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr KeyHandle HKEY_CURRENT_USER = 0x80000001;
inline constexpr KeyHandle HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr KeyHandle HKEY_USERS = 0x80000003;
inline constexpr KeyHandle HKEY_CURRENT_CONFIG = 0x80000005;

inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr std::uint32_t DELETE_RIGHT = 0x00010000;
inline constexpr std::uint32_t READ_CONTROL = 0x00020000;
inline constexpr std::uint32_t WRITE_DAC = 0x00040000;
inline constexpr std::uint32_t WRITE_OWNER = 0x00080000;
inline constexpr std::uint32_t KEY_READ = 0x00020019;
inline constexpr std::uint32_t KEY_WRITE = 0x00020006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0x000F003F;
inline constexpr std::uint32_t MAXIMUM_ALLOWED = 0x02000000;
inline constexpr std::uint32_t GENERIC_ALL = 0x10000000;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000;
inline constexpr std::uint32_t GENERIC_READ = 0x80000000;

// getValue flags (RRF_...)
inline constexpr std::uint32_t RRF_RT_REG_NONE = 0x0001;
inline constexpr std::uint32_t RRF_RT_REG_SZ = 0x0002;
inline constexpr std::uint32_t RRF_RT_REG_EXPAND_SZ = 0x0004;
inline constexpr std::uint32_t RRF_RT_REG_BINARY = 0x0008;
inline constexpr std::uint32_t RRF_RT_REG_DWORD = 0x0010;
inline constexpr std::uint32_t RRF_RT_REG_MULTI_SZ = 0x0020;
inline constexpr std::uint32_t RRF_RT_REG_QWORD = 0x0040;
inline constexpr std::uint32_t RRF_RT_ANY = 0xFFFF;
inline constexpr std::uint32_t RRF_NOEXPAND = 0x10000000;

// RegOpenKeyExW. An empty subKey opens a new handle to the key itself.
long openKey(KeyHandle parent, std::u16string_view subKey, std::uint32_t access, KeyHandle* result);

// RegCreateKeyExW for one new level (see above). createdNew, when given, tells whether the key
// was made (REG_CREATED_NEW_KEY) or already existed.
long createKey(KeyHandle parent, std::u16string_view subKey, std::uint32_t access, KeyHandle* result,
               bool* createdNew = nullptr);

// RegCloseKey. Closing a predefined root handle does nothing.
long closeKey(KeyHandle key);

// DuplicateHandle of a key handle (same access); a predefined handle duplicates to itself.
long duplicateKey(KeyHandle key, KeyHandle* result);

// RegDeleteKeyExW: deletes the sub-key, which must have no sub-keys of its own.
long deleteKey(KeyHandle parent, std::u16string_view subKey);

// RegQueryValueExW. With no data buffer *size receives the data's size; with a buffer of *size
// bytes the data is copied when it fits, else ERROR_MORE_DATA and the size needed.
long queryValue(KeyHandle key, std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                std::uint32_t* size);

// RegGetValueW: like queryValue on the sub-key (empty: the key itself), restricted to the types
// that flags allow (ERROR_UNSUPPORTED_TYPE otherwise); string data comes back with its terminating
// zero, and REG_EXPAND_SZ expanded (reported as REG_SZ) unless RRF_NOEXPAND is given.
long getValue(KeyHandle key, std::u16string_view subKey, std::u16string_view name, std::uint32_t flags,
              std::uint32_t* type, std::uint8_t* data, std::uint32_t* size);

// RegSetValueExW: stores exactly the given bytes and type.
long setValue(KeyHandle key, std::u16string_view name, std::uint32_t type, const std::uint8_t* data,
              std::uint32_t size);

// RegDeleteKeyValueW: deletes the value of the sub-key (empty: the key itself).
long deleteValue(KeyHandle key, std::u16string_view subKey, std::u16string_view name);

struct KeyInfo {
    std::uint32_t subKeys = 0;
    std::uint32_t maxSubKeyLength = 0;    // in UTF-16 units, without a terminating zero
    std::uint32_t values = 0;
    std::uint32_t maxValueNameLength = 0; // in UTF-16 units, without a terminating zero
    std::uint32_t maxValueLength = 0;     // in bytes
};

// RegQueryInfoKeyW.
long queryInfoKey(KeyHandle key, KeyInfo* info);

// RegEnumValueW: the value at the index (values keep the order they were created in). *nameLength
// is the capacity of name in units, the terminating zero included; on success it is the length of
// the name written (without the zero). A name that does not fit gives ERROR_MORE_DATA; data and
// size behave as in queryValue. Past the last value: ERROR_NO_MORE_ITEMS.
long enumValue(KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* nameLength, std::uint32_t* type,
               std::uint8_t* data, std::uint32_t* size);

// RegEnumKeyExW: the sub-key at the index, in the order of their names compared without case.
long enumKey(KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* nameLength);

// Stands for RegNotifyChangeKeyValue with the subtree watched: a number that changes whenever the
// key, its values or anything below it changed, by any process. Callers poll and compare.
long queryChangeStamp(KeyHandle key, std::uint64_t* stamp);

// How many times this process has read and parsed a hive file (for tests and benchmarks).
std::uint64_t hiveParseCount();

} // namespace Ostrel::Host::Registry
