#include "ostrellib/platform/interprocessevent.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/platform/host/events.h"
#include "ostrellib/platform/winapi.h"

#include <string_view>

namespace Ostrel {

namespace {
template <typename Handle>
Host::EventObject* toHost(Handle* handle) {
    return reinterpret_cast<Host::EventObject*>(handle);
}
} // namespace

InterprocessEvent::InterprocessEvent(const String& name, Mode mode) {
    if (name.getLength() < 1 || name.getLength() > 30)
        throw Exception(String(u"Could not create InterprocessEvent (name is too short or long)."));
    bool existed = false;
    Host::EventObject* event =
        Host::createEvent(std::u16string_view(name.getData(), size_t(name.getLength())), existed);
    if (!event)
        throw Exception(String(u"Could not create InterprocessEvent ") + name.quoted() + String(u" (") +
                        WinApi::getLastErrorMessage() + String(u")"));
    if (mode == CREATE && existed) {
        Host::closeEvent(event);
        throw Exception(String(u"InterprocessEvent ") + name.quoted() + String(u" already exists."));
    }
    if (mode == OPEN && !existed) {
        Host::closeEvent(event); // the event just made goes again
        throw Exception(String(u"InterprocessEvent ") + name.quoted() + String(u" does not exist."));
    }
    m_handle = reinterpret_cast<Handle*>(event);
}

InterprocessEvent::~InterprocessEvent() { Host::closeEvent(toHost(m_handle)); }

void InterprocessEvent::set() { Host::setEvent(toHost(m_handle)); }

bool InterprocessEvent::wait(const Optional<long long>& timeoutMs) {
    return Host::waitForEvent(toHost(m_handle), timeoutMs ? *timeoutMs : -1);
}

} // namespace Ostrel
