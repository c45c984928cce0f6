# Three-way merge and the order-free comparison at 1k, 5k and 20k entities,
# with the heap set-up of the server's start-up compiled in (freed memory
# kept between runs, as the server keeps it between commands).
add_executable(bench_sync ${CMAKE_CURRENT_LIST_DIR}/sync_bench.cpp ${PROJECT_SOURCE_DIR}/src/lib/heap_retention.cpp)
target_link_libraries(bench_sync PRIVATE corvanta_sync benchmark::benchmark)
