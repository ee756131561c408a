# The peer: OpenSSL's digests (libssl-dev).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(bench_hashes PRIVATE OpenSSL::Crypto)
