#pragma once

// A shared library with resources of its own, for the tests of Resources.

#define OSTREL_RESOURCESLIB_API __attribute__((visibility("default")))

// An address inside the library, to find its file by.
OSTREL_RESOURCESLIB_API const void* resourcesLibAddress();
