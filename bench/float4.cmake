# The peers: the same loops of glibc float functions built twice, plainly and with -O3 -ffast-math
# (libmvec's vector functions), each in a namespace of its own.
add_library(bench_float4_scalar OBJECT float4libm.cpp)
target_include_directories(bench_float4_scalar PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_float4_scalar PRIVATE OSTREL_PEER_NAMESPACE=Scalar)
target_compile_options(bench_float4_scalar PRIVATE -fno-builtin)
add_library(bench_float4_vector OBJECT float4libm.cpp)
target_include_directories(bench_float4_vector PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_float4_vector PRIVATE OSTREL_PEER_NAMESPACE=Vector)
target_compile_options(bench_float4_vector PRIVATE -O3 -ffast-math)
target_link_libraries(bench_float4 PRIVATE bench_float4_scalar bench_float4_vector mvec m)
# As the library's file: every step rounded as written.
target_compile_options(bench_float4 PRIVATE -ffp-contract=off)
