#pragma once

// Marks what OstrelLib exports. The library is built with hidden visibility, as a Windows DLL
// exports only what it declares; classes thrown or caught across modules (exceptions) must carry
// this macro so that their type information is shared.
#define OSTRELLIB_API __attribute__((visibility("default")))
