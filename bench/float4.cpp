// Float4's functions against glibc on 4,096 values that stay in the first-level cache: a loop of
// scalar libm float calls (four per Float4), and the same loop built with -O3 -ffast-math, which
// GCC turns into libmvec's four-lane calls (_ZGVbN4v_expf ...). Prints for each function the
// ratio of the peer's time to Float4's (higher is better): at least 3x against scalar libm; against
// libmvec at least 2x for the three approximations and 1.0x for the other seven.
//
// sincos is measured against a sinf and a cosf per value. exp2Approx, log2Approx and powApprox
// stand against exp2f, log2f and powf, which are exact to an ulp where the approximations give
// about 13 bits; the comparison is what a caller choosing between them weighs.

#include "bench/float4libm.h"
#include "bench/support/ratioreporter.h"
#include "ostrellib/utility/float4.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Ostrel::Float4;

constexpr int kValues = 4096;

struct Inputs {
    std::vector<float> x;
    std::vector<float> y;
};

Inputs makeInputs(float low, float high) {
    std::mt19937 engine(42);
    std::uniform_real_distribution<float> uniform(low, high), exponent(-4, 4);
    Inputs inputs;
    for (int i = 0; i < kValues; ++i) {
        inputs.x.push_back(uniform(engine));
        inputs.y.push_back(exponent(engine));
    }
    return inputs;
}

void store(float* out, const Float4& v) { std::memcpy(out, &v.value, sizeof v.value); }

using PeerLoop = void (*)(const float*, float*, int);
using UnaryFunction = const Float4 (*)(const Float4&);

void ostrelUnary(benchmark::State& state, UnaryFunction f, const Inputs& in) {
    alignas(16) static float out[kValues];
    const Float4* x = reinterpret_cast<const Float4*>(in.x.data());
    for (auto _ : state) {
        for (int i = 0; i < kValues / 4; ++i)
            store(out + 4 * i, f(x[i]));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void ostrelSincos(benchmark::State& state, const Inputs& in) {
    alignas(16) static float out[2 * kValues];
    const Float4* x = reinterpret_cast<const Float4*>(in.x.data());
    for (auto _ : state) {
        for (int i = 0; i < kValues / 4; ++i) {
            const auto [s, c] = Ostrel::sincos(x[i]);
            store(out + 4 * i, s);
            store(out + kValues + 4 * i, c);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void ostrelPow(benchmark::State& state, const Inputs& in) {
    alignas(16) static float out[kValues];
    const Float4* x = reinterpret_cast<const Float4*>(in.x.data());
    const Float4* y = reinterpret_cast<const Float4*>(in.y.data());
    for (auto _ : state) {
        for (int i = 0; i < kValues / 4; ++i)
            store(out + 4 * i, Ostrel::powApprox(x[i], y[i]));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void peer(benchmark::State& state, PeerLoop loop, const Inputs& in) {
    static std::vector<float> out(2 * kValues);
    for (auto _ : state) {
        loop(in.x.data(), out.data(), kValues);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void peerPow(benchmark::State& state, void (*loop)(const float*, const float*, float*, int), const Inputs& in) {
    static std::vector<float> out(kValues);
    for (auto _ : state) {
        loop(in.x.data(), in.y.data(), out.data(), kValues);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

struct Case {
    const char* name;
    UnaryFunction ostrel;  // null for sincos and powApprox
    PeerLoop scalar;
    PeerLoop vector;
    float low, high;
    bool approximation;
};

} // namespace

int main(int argc, char** argv) {
    namespace S = OstrelBench::Scalar;
    namespace V = OstrelBench::Vector;
    static const Case cases[] = {
        {"sin", Ostrel::sin, S::sinLoop, V::sinLoop, -100, 100, false},
        {"cos", Ostrel::cos, S::cosLoop, V::cosLoop, -100, 100, false},
        {"sincos", nullptr, S::sincosLoop, V::sincosLoop, -100, 100, false},
        {"exp", Ostrel::exp, S::expLoop, V::expLoop, -80, 80, false},
        {"log", Ostrel::log, S::logLoop, V::logLoop, 1e-3f, 1e3f, false},
        {"atan", Ostrel::atan, S::atanLoop, V::atanLoop, -10, 10, false},
        {"acos", Ostrel::acos, S::acosLoop, V::acosLoop, -1, 1, false},
        {"exp2Approx", Ostrel::exp2Approx, S::exp2Loop, V::exp2Loop, -100, 100, true},
        {"log2Approx", Ostrel::log2Approx, S::log2Loop, V::log2Loop, 1e-3f, 1e3f, true},
        {"powApprox", nullptr, nullptr, nullptr, 1e-2f, 1e2f, true},
    };
    static std::vector<Inputs> inputs;
    for (const Case& c : cases)
        inputs.push_back(makeInputs(c.low, c.high));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Inputs& in = inputs[i];
        const std::string name = c.name;
        if (name == "sincos")
            benchmark::RegisterBenchmark((name + "/Float4").c_str(), [&in](benchmark::State& s) { ostrelSincos(s, in); });
        else if (name == "powApprox")
            benchmark::RegisterBenchmark((name + "/Float4").c_str(), [&in](benchmark::State& s) { ostrelPow(s, in); });
        else
            benchmark::RegisterBenchmark((name + "/Float4").c_str(), [&c, &in](benchmark::State& s) { ostrelUnary(s, c.ostrel, in); });
        if (name == "powApprox") {
            benchmark::RegisterBenchmark((name + "/libm").c_str(), [&in](benchmark::State& s) { peerPow(s, S::powLoop, in); });
            benchmark::RegisterBenchmark((name + "/libmvec").c_str(), [&in](benchmark::State& s) { peerPow(s, V::powLoop, in); });
        } else {
            benchmark::RegisterBenchmark((name + "/libm").c_str(), [&c, &in](benchmark::State& s) { peer(s, c.scalar, in); });
            benchmark::RegisterBenchmark((name + "/libmvec").c_str(), [&c, &in](benchmark::State& s) { peer(s, c.vector, in); });
        }
    }
    benchmark::Initialize(&argc, argv);
    OstrelBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nPeer time against Float4's (higher is better; aim: libm 3x, libmvec 2x for the approximations, 1.0x for the others):\n");
    for (const Case& c : cases) {
        const std::string name = c.name;
        const auto scalar = reporter.ratio(name + "/libm", name + "/Float4");
        const auto vector = reporter.ratio(name + "/libmvec", name + "/Float4");
        if (scalar && vector)
            std::printf("  %-12s libm %.2fx  libmvec %.2fx (aim %.1fx)\n", c.name, *scalar, *vector, c.approximation ? 2.0 : 1.0);
    }
    benchmark::Shutdown();
    return 0;
}
