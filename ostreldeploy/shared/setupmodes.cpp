/*
 * Sets the no-user flag, so call it before anything asks.
 */
#include "ostreldeploy/shared/setupmodes.h"

#include "ostrellib/platform/userpresence.h"

namespace Ostrel {

void enterCommandLineMode() { WinApi::setNoUser(true); }

} // namespace Ostrel
