// The peers of the four-lane float benchmark: loops of glibc's scalar float functions over arrays.
// This file is built twice: plainly (one libm call per value) and with -O3 -ffast-math, which lets
// GCC call glibc's vector functions (libmvec, four lanes per call) for the same loops. The macro
// OSTREL_PEER_NAMESPACE names each build's copy.

#include "bench/float4libm.h"

#include <cmath>

namespace OstrelBench::OSTREL_PEER_NAMESPACE {

#define OSTREL_PEER_LOOP(name, call)                                                                                   \
    void name(const float* __restrict x, float* __restrict out, int count) {                                         \
        for (int i = 0; i < count; ++i)                                                                                \
            out[i] = call;                                                                                             \
    }

OSTREL_PEER_LOOP(sinLoop, sinf(x[i]))
OSTREL_PEER_LOOP(cosLoop, cosf(x[i]))
OSTREL_PEER_LOOP(expLoop, expf(x[i]))
OSTREL_PEER_LOOP(logLoop, logf(x[i]))
OSTREL_PEER_LOOP(atanLoop, atanf(x[i]))
OSTREL_PEER_LOOP(acosLoop, acosf(x[i]))
OSTREL_PEER_LOOP(exp2Loop, exp2f(x[i]))
OSTREL_PEER_LOOP(log2Loop, log2f(x[i]))

void sincosLoop(const float* __restrict x, float* __restrict out, int count) {
    // The sine and the cosine of each value, as two outputs (out and out + count).
    for (int i = 0; i < count; ++i) {
        out[i] = sinf(x[i]);
        out[count + i] = cosf(x[i]);
    }
}

void powLoop(const float* __restrict x, const float* __restrict y, float* __restrict out, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = powf(x[i], y[i]);
}

} // namespace OstrelBench::OSTREL_PEER_NAMESPACE
