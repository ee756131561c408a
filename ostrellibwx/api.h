#pragma once

// Marks what OstrelLibWx exports (the library is built with hidden visibility, as a Windows DLL
// exports only what it declares).
#define OSTRELLIBWX_API __attribute__((visibility("default")))
