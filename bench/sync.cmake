# Three-way merge and the order-free comparison at 1k, 5k and 20k entities.
add_executable(bench_sync ${CMAKE_CURRENT_LIST_DIR}/sync_bench.cpp)
target_link_libraries(bench_sync PRIVATE corvanta_sync benchmark::benchmark)
