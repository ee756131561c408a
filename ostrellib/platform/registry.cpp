/*
 * Wraps the host's registry calls in an owning Key and adds functions that take a whole path. A
 * path function turns "/" into "\", splits off the root name, opens the key with only the rights
 * its operation needs, and passes the work to the matching Key method. Changes go to the host
 * first, and only after success does a snapshot of the shared observer list get the news, with the
 * lock already released. Numbers and text are built and read byte by byte, low byte first.
 * Enumeration uses its own handle and tells no observer.
 */
#include "ostrellib/platform/registry.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/platform/host/regformat.h"
#include "ostrellib/platform/host/regstore.h"

#include <mutex>
#include <string_view>

namespace Ostrel::WinApi::Registry {

namespace Store = Host::Registry;

// The public header spells the root handles, rights and value types its callers use, and the host
// spells the same ones; the calls below hand them over as they are, so the two sets must agree.
static_assert(HKEY_CLASSES_ROOT == HKEY(Store::HKEY_CLASSES_ROOT) && HKEY_CURRENT_USER == HKEY(Store::HKEY_CURRENT_USER) &&
              HKEY_LOCAL_MACHINE == HKEY(Store::HKEY_LOCAL_MACHINE) && HKEY_USERS == HKEY(Store::HKEY_USERS) &&
              HKEY_CURRENT_CONFIG == HKEY(Store::HKEY_CURRENT_CONFIG));
static_assert(KEY_QUERY_VALUE == Store::KEY_QUERY_VALUE && KEY_SET_VALUE == Store::KEY_SET_VALUE &&
              KEY_CREATE_SUB_KEY == Store::KEY_CREATE_SUB_KEY && KEY_ENUMERATE_SUB_KEYS == Store::KEY_ENUMERATE_SUB_KEYS &&
              KEY_NOTIFY == Store::KEY_NOTIFY && KEY_READ == Store::KEY_READ && KEY_WRITE == Store::KEY_WRITE &&
              KEY_ALL_ACCESS == Store::KEY_ALL_ACCESS);
static_assert(REG_NONE == Host::RegFormat::REG_NONE && REG_SZ == Host::RegFormat::REG_SZ &&
              REG_EXPAND_SZ == Host::RegFormat::REG_EXPAND_SZ && REG_BINARY == Host::RegFormat::REG_BINARY &&
              REG_DWORD == Host::RegFormat::REG_DWORD && REG_MULTI_SZ == Host::RegFormat::REG_MULTI_SZ &&
              REG_QWORD == Host::RegFormat::REG_QWORD);

namespace {

Store::KeyHandle native(HKEY handle) { return static_cast<Store::KeyHandle>(handle); }

// The view owns nothing, so the String must outlive the host call it is passed to. Callers here
// pass parameters, named locals or members, not temporaries.
std::u16string_view view(const String& text) { return std::u16string_view(text.cStr(), size_t(text.getLength())); }

String withBackslashes(String path) {
    path.replaceAll(String(u"/"), String(u"\\"));
    return path;
}

// Adds exactly one backslash and checks nothing: an empty subPath gives a path that ends in "\".
String joinPath(const String& path, const String& subPath) { return path + String(u"\\") + subPath; }

// ---- observers

// Registration and the snapshot taken for a notification hold the lock; the observers are called
// outside it.
constinit std::mutex g_observersLock;
// Constant initialisation lets other static initialisers register observers whatever their order.
// The list holds weak pointers, so being registered keeps no observer alive.
constinit Stack<WeakPtr<Observer>> g_observers;

// The guard lasts until the return value has been copied, so the caller works on its own list.
Stack<WeakPtr<Observer>> observersSnapshot() {
    std::lock_guard guard(g_observersLock);
    return g_observers;
}

template <typename Call>
void notify(const Call& call) {
    // Because the lock is free again here, an observer may itself change the registry or register
    // another observer without deadlock.
    const Stack<WeakPtr<Observer>> observers = observersSnapshot();
    for (const WeakPtr<Observer>& entry : observers) {
        // An observer destroyed since the snapshot gives an empty pointer and is passed over. A
        // live one is held by this pointer until its call ends.
        const SharedPtr<Observer> observer = entry.lock();
        if (observer)
            call(*observer); // an exception leaves at once; the SharedPtr is released on the way
    }
}

void notifyKeyCreated(const String& keyPath) {
    notify([&](Observer& observer) { observer.keyCreated(keyPath); });
}
void notifyKeyDeleted(const String& keyPath) {
    notify([&](Observer& observer) { observer.keyDeleted(keyPath); });
}
void notifyValueSet(const String& keyPath, const String& valueName) {
    notify([&](Observer& observer) { observer.valueSet(keyPath, valueName); });
}
void notifyValueDeleted(const String& keyPath, const String& valueName) {
    notify([&](Observer& observer) { observer.valueDeleted(keyPath, valueName); });
}

// ---- roots

struct RootName {
    const char16_t* name;
    HKEY handle;
};
constexpr RootName kRoots[] = {
    {u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}, {u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {u"HKEY_USERS", HKEY_USERS},
    {u"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

// Only A to Z change; every other unit is returned as it is, so the result does not depend on a
// locale.
char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// Each character lowered, equal length required.
bool sameRootName(std::u16string_view a, std::u16string_view b) {
    // Equal length is also what makes b[i] valid in the loop below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Splits a converted path at its first backslash: the root's key, and the rest when there is one.
struct SplitPath {
    Optional<Key> root;
    // Also true when nothing follows the backslash: "HKEY_USERS\" has an empty rest, and openKey
    // then asks the host for a sub-key with an empty name instead of returning the root.
    bool hasRest = false;
    String rest;
};

// For "HKEY_CURRENT_USER\SOFTWARE\A" the first backslash is at 17, so the root text is units 0 to
// 16 and the rest, from 18, is "SOFTWARE\A". The path must already be converted, since "/" is not
// looked for.
SplitPath splitAtFirst(const String& path) {
    SplitPath split;
    const int slash = path.findFirstOf(L'\\');
    const String rootText = slash == String::nPos ? path : path.getSubstr(0, slash);
    Expected<Key, String> root = rootKey(rootText);
    // The error text is dropped; an empty root is how callers learn that the name was not valid.
    if (root)
        split.root = std::move(*root);
    if (slash != String::nPos) {
        split.hasRest = true;
        split.rest = path.getSubstr(slash + 1, String::nPos);
    }
    return split;
}

// ---- enumeration

// The value object of enumerateRegistryValues: the opened key, its number of values, the longest
// value name, a name buffer of that length plus one unit, the current name and type.
class RegistryKey final : public IRegistryValue {
public:
    // Takes over the handle, which the destructor closes. Copying is deleted because two objects
    // would close the same handle.
    explicit RegistryKey(Store::KeyHandle key) : m_key(key) {}
    ~RegistryKey() override { Store::closeKey(m_key); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Must succeed before moveTo: it sets the value count and sizes the name buffer for the
    // longest name present at this moment.
    bool start() {
        Store::KeyInfo info;
        if (Store::queryInfoKey(m_key, &info) != 0)
            return false;
        m_valueCount = info.values;
        m_longestName = info.maxValueNameLength;
        m_nameBuffer = Array<char16_t>(int64_t(m_longestName) + 1);
        return true;
    }

    std::uint32_t valueCount() const { return m_valueCount; }

    // Loads the name and type of one value. On failure the previous ones stay in place, so the
    // object must not be handed out then.
    bool moveTo(std::uint32_t index) {
        // Going in, the capacity counts the terminator; coming back, it is the length of the name.
        // With a longest name of 7 units the buffer has 8, and "Level" returns 5, so the zero goes
        // to index 5.
        std::uint32_t capacity = m_longestName + 1;
        std::uint32_t valueType = 0;
        if (Store::enumValue(m_key, index, m_nameBuffer.data, &capacity, &valueType, nullptr, nullptr) != 0)
            return false;
        m_nameBuffer.data[capacity] = 0;
        m_name = String(m_nameBuffer.data);
        m_type = valueType;
        return true;
    }

    String name() const override { return m_name; }
    std::uint32_t type() const override { return m_type; }
    // Looks the value up by its current name, not by index, first for the size and then for the
    // bytes. A failed read gives an empty array, just as a value without bytes does.
    Array<std::uint8_t> data() const override {
        std::uint32_t size = 0;
        if (Store::getValue(m_key, u"", view(m_name), Store::RRF_RT_ANY, nullptr, nullptr, &size) != 0 || size == 0)
            return Array<std::uint8_t>();
        Array<std::uint8_t> bytes(static_cast<int64_t>(size));
        if (Store::getValue(m_key, u"", view(m_name), Store::RRF_RT_ANY, nullptr, bytes.data, &size) != 0)
            return Array<std::uint8_t>();
        // The second read may report fewer bytes than the first; the array is then cut to what was
        // really written.
        if (size < std::uint32_t(bytes.size))
            return Array<std::uint8_t>(bytes.data, size);
        return bytes;
    }

private:
    Store::KeyHandle m_key;
    std::uint32_t m_valueCount = 0;
    std::uint32_t m_longestName = 0;
    Array<char16_t> m_nameBuffer;
    String m_name;
    std::uint32_t m_type = 0;
};

} // namespace

// ---- Key

Key::Key(const String& path, HKEY handle, bool predefined) : m_handle(handle), m_path(path), m_predefined(predefined) {}

// Starts with the source's handle, which is final for a root or an empty Key. Otherwise it is
// replaced by a duplicate, so that each Key closes its own.
Key::Key(const Key& other) : m_handle(other.m_handle), m_path(other.m_path), m_predefined(other.m_predefined) {
    if (m_predefined || m_handle == HKEY())
        return;
    Store::KeyHandle copy = 0;
    if (Store::duplicateKey(native(other.m_handle), &copy) != 0) {
        m_handle = HKEY();
        throw Exception(String(u"Failed to duplicate a registry key handle."));
    }
    m_handle = HKEY(copy);
}

// Leaves the source with a zero handle and no predefined flag, so its destructor closes nothing.
Key::Key(Key&& other) noexcept
    : m_handle(std::exchange(other.m_handle, HKEY())), m_path(std::move(other.m_path)),
      m_predefined(std::exchange(other.m_predefined, false)) {}

Key& Key::operator=(const Key& other) {
    if (this != &other) {
        // The duplicate is made before this Key is touched, so a failed copy throws and leaves it
        // unchanged. After the exchange, the old handle is closed as the local copy goes away.
        Key copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The handle held before now belongs to other and stays open until other is destroyed or gives it
// away.
Key& Key::operator=(Key&& other) noexcept {
    if (this != &other) {
        std::swap(m_handle, other.m_handle);
        std::swap(m_path, other.m_path);
        std::swap(m_predefined, other.m_predefined);
    }
    return *this;
}

Key::~Key() {
    // Roots are skipped because their handles are fixed values that this Key did not open.
    if (!m_predefined && m_handle != HKEY())
        Store::closeKey(native(m_handle));
}

const String& Key::path() const { return m_path; }

Optional<Key> Key::openSubKey(const String& subPath, std::uint32_t access) const {
    const String converted = withBackslashes(subPath);
    Store::KeyHandle handle = 0;
    if (Store::openKey(native(m_handle), view(converted), access, &handle) != 0)
        return Optional<Key>();
    return Optional<Key>(Key(joinPath(m_path, converted), HKEY(handle), false));
}

// The name is not converted, unlike in openSubKey.
Optional<Key> Key::createSubKey(const String& name) const {
    Store::KeyHandle handle = 0;
    if (Store::createKey(native(m_handle), view(name), Store::KEY_ALL_ACCESS, &handle) != 0)
        return Optional<Key>();
    Optional<Key> key(Key(joinPath(m_path, name), HKEY(handle), false));
    // If an observer throws, the new handle is closed as the exception passes, but the key stays
    // in the registry.
    notifyKeyCreated(key->path());
    return key;
}

bool Key::deleteSubKey(const String& subPath) const {
    const String converted = withBackslashes(subPath);
    if (Store::deleteKey(native(m_handle), view(converted)) != 0)
        return false;
    notifyKeyDeleted(joinPath(m_path, converted));
    return true;
}

bool Key::deleteValue(const String& name) const {
    // The empty sub-key name means the value is deleted from this key itself.
    if (Store::deleteValue(native(m_handle), u"", view(name)) != 0)
        return false;
    notifyValueDeleted(m_path, name);
    return true;
}

// Asks for the size first, then reads type and data. A missing value, a failed read and a type
// that is not text all give the same empty result.
Optional<String> Key::getStringValue(const String& name) const {
    std::uint32_t size = 0;
    if (Store::queryValue(native(m_handle), view(name), nullptr, nullptr, &size) != 0)
        return Optional<String>();
    // Room for two zero units after the data, zero-filled: data of odd length ends inside a unit,
    // and reading that unit and the next must stay inside the buffer.
    Array<std::uint8_t> buffer(static_cast<int64_t>(size) + 4);
    std::uint32_t type = 0;
    std::uint32_t got = size;
    if (Store::queryValue(native(m_handle), view(name), &type, buffer.data, &got) != 0)
        return Optional<String>();
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return Optional<String>();
    buffer.data[got] = 0;
    buffer.data[got + 1] = 0;
    std::u16string text;
    // Units are put together low byte first, up to the first zero unit. The three bytes 41 00 42
    // make a buffer of 7: the units are 0x0041, then 0x0042 completed by a zero byte, then zero,
    // so the text is "AB".
    for (std::uint32_t i = 0; i + 1 < std::uint32_t(buffer.size); i += 2) {
        const char16_t unit = char16_t(buffer.data[i] | (buffer.data[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return Optional<String>(String(text.c_str()));
}

// The buffer holds exactly four bytes and the type must match too, so a REG_QWORD is not narrowed.
// The bits are taken as signed: FF FF FF FF gives -1.
Optional<int> Key::getIntValue(const String& name) const {
    std::uint8_t bytes[4] = {};
    std::uint32_t size = sizeof bytes;
    std::uint32_t type = 0;
    if (Store::queryValue(native(m_handle), view(name), &type, bytes, &size) != 0 || type != REG_DWORD)
        return Optional<int>();
    const std::uint32_t value = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                                std::uint32_t(bytes[3]) << 24;
    return Optional<int>(int(value));
}

Optional<long long> Key::getInt64Value(const String& name) const {
    std::uint8_t bytes[8] = {};
    std::uint32_t size = sizeof bytes;
    std::uint32_t type = 0;
    if (Store::queryValue(native(m_handle), view(name), &type, bytes, &size) != 0 ||
        (type != REG_DWORD && type != REG_QWORD))
        return Optional<long long>();
    // Goes from the highest byte down. A REG_DWORD fills only the first four bytes and the rest
    // stay zero, so FF FF FF FF gives 4294967295 here, where getIntValue gives -1.
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return Optional<long long>((long long)value);
}

bool Key::setValue(const String& name, const String& value) const {
    const int length = value.getLength();
    // Two bytes for each unit and two for the terminator, which the loop does not write: it relies
    // on a new Array being zero-filled. "1.0" becomes the 8 bytes 31 00 2E 00 30 00 00 00.
    Array<std::uint8_t> bytes((static_cast<int64_t>(length) + 1) * 2);
    for (int i = 0; i < length; ++i) {
        bytes.data[2 * i] = std::uint8_t(value[i]);
        bytes.data[2 * i + 1] = std::uint8_t(value[i] >> 8);
    }
    if (Store::setValue(native(m_handle), view(name), REG_SZ, bytes.data, std::uint32_t(bytes.size)) != 0)
        return false;
    notifyValueSet(m_path, name);
    return true;
}

bool Key::setValue(const String& name, int value) const {
    // Going through unsigned makes the shifts well defined for negative numbers: -2 is stored as
    // FE FF FF FF.
    const std::uint32_t bits = std::uint32_t(value);
    const std::uint8_t bytes[4] = {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)};
    if (Store::setValue(native(m_handle), view(name), REG_DWORD, bytes, sizeof bytes) != 0)
        return false;
    notifyValueSet(m_path, name);
    return true;
}

bool Key::setValue(const String& name, long long value) const {
    std::uint64_t bits = std::uint64_t(value);
    std::uint8_t bytes[8];
    for (std::uint8_t& byte : bytes) {
        // Takes the lowest byte each round and then shifts, giving the order that getInt64Value
        // reads back.
        byte = std::uint8_t(bits);
        bits >>= 8;
    }
    if (Store::setValue(native(m_handle), view(name), REG_QWORD, bytes, sizeof bytes) != 0)
        return false;
    notifyValueSet(m_path, name);
    return true;
}

// Asks for no rights, so it can find a key that keyExists, which needs query access, counts as
// absent. The opened key is closed again at once.
bool Key::subKeyExists(const String& subPath) const { return openSubKey(subPath, 0).hasValue(); }

bool Key::valueExists(const String& name) const {
    // With no place for type, data or size, only the status counts, so a value of whatever type is
    // found.
    return Store::queryValue(native(m_handle), view(name), nullptr, nullptr, nullptr) == 0;
}

IRegistryValue::~IRegistryValue() = default;

// ---- path functions

Expected<Key, String> rootKey(const String& name) {
    for (const RootName& root : kRoots)
        if (sameRootName(view(name), root.name))
            return Expected<Key, String>(Key(name, root.handle, true));
    return Unexpected(name + String(u" is not a valid registry root key"));
}

Optional<Key> openKey(const String& path, std::uint32_t access) {
    SplitPath split = splitAtFirst(withBackslashes(path));
    if (!split.root)
        return Optional<Key>();
    // A root alone needs no opening, so access is not used and the result carries the predefined
    // handle.
    if (!split.hasRest)
        return Optional<Key>(*split.root);
    return split.root->openSubKey(split.rest, access);
}

// "HKEY_CURRENT_USER/SOFTWARE/A" opens "HKEY_CURRENT_USER\SOFTWARE" and creates "A" in it. As the
// conversion comes first, the last part cannot contain a "/". The parent is closed on return,
// while the new key has its own handle.
Optional<Key> createKey(const String& path) {
    const String converted = withBackslashes(path);
    const int slash = converted.findLastOf(L'\\');
    if (slash == String::nPos)
        return Optional<Key>();
    const Optional<Key> parent = openKey(converted.getSubstr(0, slash), KEY_CREATE_SUB_KEY);
    if (!parent)
        return Optional<Key>();
    return parent->createSubKey(converted.getSubstr(slash + 1, String::nPos));
}

// Works from the root's handle with the whole rest, so the levels between are not opened here.
bool deleteKey(const String& path) {
    SplitPath split = splitAtFirst(withBackslashes(path));
    if (!split.root || !split.hasRest)
        return false;
    return split.root->deleteSubKey(split.rest);
}

bool deleteValue(const String& path, const String& name) {
    // This Key lives until the return, so observers are told of the change while its handle is
    // still open.
    const Optional<Key> key = openKey(path, KEY_SET_VALUE);
    return key && key->deleteValue(name);
}

Optional<String> getStringValue(const String& path, const String& name) {
    const Optional<Key> key = openKey(path, KEY_QUERY_VALUE);
    return key ? key->getStringValue(name) : Optional<String>();
}

Optional<int> getIntValue(const String& path, const String& name) {
    const Optional<Key> key = openKey(path, KEY_QUERY_VALUE);
    return key ? key->getIntValue(name) : Optional<int>();
}

Optional<long long> getInt64Value(const String& path, const String& name) {
    const Optional<Key> key = openKey(path, KEY_QUERY_VALUE);
    return key ? key->getInt64Value(name) : Optional<long long>();
}

bool setValue(const String& path, const String& name, const String& value) {
    const Optional<Key> key = openKey(path, KEY_SET_VALUE);
    return key && key->setValue(name, value);
}

bool setValue(const String& path, const String& name, int value) {
    const Optional<Key> key = openKey(path, KEY_SET_VALUE);
    return key && key->setValue(name, value);
}

bool setValue(const String& path, const String& name, long long value) {
    const Optional<Key> key = openKey(path, KEY_SET_VALUE);
    return key && key->setValue(name, value);
}

bool keyExists(const String& path) { return openKey(path, KEY_QUERY_VALUE).hasValue(); }

bool valueExists(const String& path, const String& name) {
    const Optional<Key> key = openKey(path, KEY_QUERY_VALUE);
    return key && key->valueExists(name);
}

void enumerateRegistryValues(HKEY root, String subPath, const Function<void(const IRegistryValue&)>& callback) {
    subPath = withBackslashes(std::move(subPath));
    Store::KeyHandle handle = 0;
    if (Store::openKey(native(root), view(subPath), KEY_READ, &handle) != 0)
        return;
    RegistryKey key(handle); // closes the key however the loop ends
    if (!key.start())
        return;
    // The count was read once in start, so values added by the callback do not extend the loop. An
    // index that can no longer be read is passed over and the loop goes on.
    for (std::uint32_t index = 0; index < key.valueCount(); ++index)
        if (key.moveTo(index))
            callback(key);
}

void registerObserver(const WeakPtr<Observer>& observer) {
    std::lock_guard guard(g_observersLock);
    g_observers.push(observer);
    // Done under the same lock as the push, so no snapshot sees the list between the two steps.
    // Dead entries are dropped only here; until then notify skips them.
    g_observers = Ostrel::Detail::collectLiveWeakPtrs(g_observers);
}

} // namespace Ostrel::WinApi::Registry
