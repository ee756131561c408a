/*
 * Declares one set of array loops twice, in Scalar and in Vector, so that a program can link both
 * builds of the same source and pick one by its qualified name. A macro holds the list of
 * prototypes and is expanded once in each namespace, which keeps the two sets identical. It is
 * undefined at the end so that includers do not see it.
 */
#pragma once

// The two builds of bench/float4libm.cpp: scalar libm calls (Scalar) and the same loops built with
// -O3 -ffast-math, which GCC turns into libmvec calls (Vector).

namespace OstrelBench {

// out must hold count floats, but 2 * count for sincosLoop: with count 4096 the cosines start at
// out[4096]. The definitions mark the pointers __restrict, so out must not overlap the inputs.
#define OSTREL_PEER_DECLARATIONS                                                                                       \
    void sinLoop(const float* x, float* out, int count);                                                              \
    void cosLoop(const float* x, float* out, int count);                                                              \
    void sincosLoop(const float* x, float* out, int count);                                                           \
    void expLoop(const float* x, float* out, int count);                                                              \
    void logLoop(const float* x, float* out, int count);                                                              \
    void atanLoop(const float* x, float* out, int count);                                                             \
    void acosLoop(const float* x, float* out, int count);                                                             \
    void exp2Loop(const float* x, float* out, int count);                                                             \
    void log2Loop(const float* x, float* out, int count);                                                             \
    void powLoop(const float* x, const float* y, float* out, int count);

namespace Scalar {
OSTREL_PEER_DECLARATIONS
}
namespace Vector {
OSTREL_PEER_DECLARATIONS
}

#undef OSTREL_PEER_DECLARATIONS

} // namespace OstrelBench
