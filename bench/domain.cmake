# Snapshot read + validate + write at 1k, 5k and 20k entities.
add_executable(bench_domain ${CMAKE_CURRENT_LIST_DIR}/domain_bench.cpp)
target_link_libraries(bench_domain PRIVATE corvanta_domain benchmark::benchmark)
