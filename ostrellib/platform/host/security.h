#pragma once

// Rights of the calling process, as a Windows access token shows them. The stand-in: the effective
// user root is an elevated administrator (a full token); any other user holds a token without
// administrator rights. Such a token is "limited" (it can be elevated) when the elevation helper
// pkexec is installed (an executable pkexec in a folder of PATH, or /usr/bin when PATH is unset),
// and "default" (no elevation possible) otherwise. Group memberships such as sudo or wheel are not
// consulted: whether the helper then grants the request is its own decision.

#include <string>

namespace Ostrel::Host {

// The elevation helper's path: the first executable pkexec in an absolute folder of PATH (/usr/bin
// when PATH is unset). False when there is none.
bool findElevationHelper(std::string& path);

enum class TokenElevationType {
    Default = 1,
    Full = 2,
    Limited = 3,
};

struct TokenElevationInfo {
    bool elevated = false;                                        // TokenElevation
    TokenElevationType type = TokenElevationType::Default;       // TokenElevationType
};

// CheckTokenMembership of the calling thread's effective token in the built-in Administrators
// group: true for root.
bool isAdministratorsMember(bool& member);

// OpenProcessToken(TOKEN_QUERY) and GetTokenInformation(TokenElevation, TokenElevationType).
bool queryTokenElevation(TokenElevationInfo& info);

} // namespace Ostrel::Host
