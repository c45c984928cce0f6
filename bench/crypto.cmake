add_executable(bench_crypto ${CMAKE_CURRENT_SOURCE_DIR}/crypto_bench.cpp)
target_link_libraries(bench_crypto PRIVATE corvanta_crypto benchmark::benchmark)
