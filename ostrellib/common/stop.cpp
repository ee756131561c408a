// STOP errors (ostrellib/common/stop.h): the message is the source literal, the fixed line number
// and a closing parenthesis.

#include "ostrellib/common/stop.h"

namespace Ostrel {

Exception stopError(const char16_t* sourcePrefix, int line) {
    String text(sourcePrefix);
    text += toString(line);
    text += String(u")");
    return Exception(text);
}

void throwStop(const char16_t* sourcePrefix, int line) { throw stopError(sourcePrefix, line); }

} // namespace Ostrel
