#pragma once

// Ostrel::WinApi::Registry: the only way the libraries and the setup program touch the registry.
// Two layers: Key, an owning wrapper of one open key, and free functions that take a key path,
// open the key for the one operation and close it again. Every change made through either layer
// (key created, key deleted, value written, value deleted) is announced afterwards to the
// registered observers, so that the setup can record what it made and later remove it through the
// same path functions.
//
//     if (Optional<Key> key = createKey(u"HKEY_CURRENT_USER/SOFTWARE/OstrelRenderer"))
//         key->setValue(u"Version", String(u"1.0"));            // observers: keyCreated, valueSet
//     Optional<int> level = getIntValue(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer", u"Level");
//
// Paths: a root name (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
// HKEY_CURRENT_CONFIG, without regard to ASCII case, no abbreviations, no blanks), then optionally
// "\" or "/" and the sub-key path; every "/" becomes "\" before use. A key's path() is the root as
// the caller spelled it, then "\" and the converted sub-key path: the text observers receive,
// which the path functions accept back unchanged. An empty value name is the key's default value.
// Key::createSubKey passes its name as it is, so createSubKey(u"a/b") makes one key named "a/b".
//
// Failures come back as an empty Optional or false (rootKey: the error text); only copying a Key
// throws, when its handle cannot be duplicated. createKey makes one level: the parent must exist.
// setValue through a path never creates the key. deleteKey refuses a key with sub-keys.
//
// Threads: a Key may be used on any thread, by one thread at a time. Observers are called on the
// thread that made the change, inside the wrapper call, after the change succeeded. The observer
// list has its own lock, so registering and changing on different threads is safe, but an observer
// registered during a change on another thread may or may not hear of that change.

#include "ostrellib/common/api.h"
#include "ostrellib/common/function.h"
#include "ostrellib/common/object.h"
#include "ostrellib/common/sharedptr.h"
#include "ostrellib/containers/array.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel::WinApi::Registry {

// A native key handle.
enum class HKEY : std::uintptr_t {};

inline constexpr HKEY HKEY_CLASSES_ROOT = HKEY(0x80000000);
inline constexpr HKEY HKEY_CURRENT_USER = HKEY(0x80000001);
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY(0x80000002);
inline constexpr HKEY HKEY_USERS = HKEY(0x80000003);
inline constexpr HKEY HKEY_CURRENT_CONFIG = HKEY(0x80000005);

// Access rights (passed to the system as they are; no 32/64-bit view flag is ever added).
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// Value types.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

// One open key. Fields: the native handle (owned unless predefined), the full path, the
// predefined-root flag. Destroying a Key closes its handle; a root key's handle is never closed.
// Copies get their own handle (duplicated; "Failed to duplicate a registry key handle." when that
// fails); a root key's copy shares the predefined handle. Moving hands the handle over; move
// assignment exchanges the two Keys.
class OSTRELLIB_API Key {
public:
    // Takes the handle as given and stores path and flag unchanged.
    Key(const String& path, HKEY handle, bool predefined);
    Key(const Key& other);
    Key(Key&& other) noexcept;
    Key& operator=(const Key& other);
    Key& operator=(Key&& other) noexcept;
    ~Key();

    const String& path() const;

    // "/" in subPath becomes "\"; the new key's path is path(), "\" and the converted subPath.
    Optional<Key> openSubKey(const String& subPath, std::uint32_t access) const;
    // Creates (or opens) the sub-key of exactly this name with every right; announces
    // keyCreated(new path) also when the key already existed.
    Optional<Key> createSubKey(const String& name) const;
    // Deletes the sub-key, which must have no sub-keys; announces keyDeleted.
    bool deleteSubKey(const String& subPath) const;
    // Announces valueDeleted(path(), name).
    bool deleteValue(const String& name) const;

    // REG_SZ or REG_EXPAND_SZ text up to its first zero unit; REG_EXPAND_SZ is not expanded.
    Optional<String> getStringValue(const String& name) const;
    // A REG_DWORD.
    Optional<int> getIntValue(const String& name) const;
    // A REG_DWORD (zero-extended) or REG_QWORD.
    Optional<long long> getInt64Value(const String& name) const;

    // REG_SZ: the text's units and one terminating zero unit. Each form announces valueSet.
    bool setValue(const String& name, const String& value) const;
    // REG_DWORD.
    bool setValue(const String& name, int value) const;
    // REG_QWORD.
    bool setValue(const String& name, long long value) const;

    // openSubKey(subPath, access 0) succeeds.
    bool subKeyExists(const String& subPath) const;
    bool valueExists(const String& name) const;

private:
    HKEY m_handle;
    String m_path;
    bool m_predefined;
};

// One value met during enumeration.
class OSTRELLIB_API IRegistryValue : public Polymorphic {
public:
    ~IRegistryValue() override;
    virtual String name() const = 0;
    // The type code as the system reports it (REG_SZ 1, REG_DWORD 4, ...).
    virtual std::uint32_t type() const = 0;
    // The value's bytes, read again at each call (as RegGetValueW gives them: string types
    // terminated, REG_EXPAND_SZ expanded); empty for a value of no bytes.
    virtual Array<std::uint8_t> data() const = 0;
};

// Told of every change made through this wrapper, after it succeeded.
class OSTRELLIB_API Observer : public Polymorphic {
public:
    virtual void keyCreated(const String& keyPath) = 0;
    virtual void keyDeleted(const String& keyPath) = 0;
    virtual void valueSet(const String& keyPath, const String& valueName) = 0;
    virtual void valueDeleted(const String& keyPath, const String& valueName) = 0;
};

// The predefined key of a root name; error: name + " is not a valid registry root key".
OSTRELLIB_API Expected<Key, String> rootKey(const String& name);

// Splits at the first separator: the root key itself, or its openSubKey(rest, access).
OSTRELLIB_API Optional<Key> openKey(const String& path, std::uint32_t access);
// Splits at the last separator, opens the parent with KEY_CREATE_SUB_KEY and creates the last
// level in it; a path without separator, or a missing parent, gives nothing.
OSTRELLIB_API Optional<Key> createKey(const String& path);
// The root key's deleteSubKey(rest); false for a root alone or an invalid root.
OSTRELLIB_API bool deleteKey(const String& path);
OSTRELLIB_API bool deleteValue(const String& path, const String& name);

OSTRELLIB_API Optional<String> getStringValue(const String& path, const String& name);
OSTRELLIB_API Optional<int> getIntValue(const String& path, const String& name);
OSTRELLIB_API Optional<long long> getInt64Value(const String& path, const String& name);

// The key must exist: it is not created.
OSTRELLIB_API bool setValue(const String& path, const String& name, const String& value);
OSTRELLIB_API bool setValue(const String& path, const String& name, int value);
OSTRELLIB_API bool setValue(const String& path, const String& name, long long value);

// openKey(path, KEY_QUERY_VALUE) succeeds: a key that denies query access counts as absent.
OSTRELLIB_API bool keyExists(const String& path);
OSTRELLIB_API bool valueExists(const String& path, const String& name);

// Calls callback once for each value of the sub-key of root (a native handle), in the key's
// order; nothing when the key cannot be opened or has no values. The value object lives only
// during its call. Changes nothing and announces nothing.
OSTRELLIB_API void enumerateRegistryValues(HKEY root, String subPath, const Function<void(const IRegistryValue&)>& callback);

// Adds the observer to the process-wide list (which holds weak pointers only) and drops the
// entries whose observers are gone. There is no unregistering: an observer leaves by being
// destroyed. Registering one twice makes it hear of each change twice.
OSTRELLIB_API void registerObserver(const WeakPtr<Observer>& observer);

} // namespace Ostrel::WinApi::Registry
