# Confirming a proposal against large collections, and the removal gate on
# long texts with many removals.
add_executable(bench_capture ${CMAKE_CURRENT_LIST_DIR}/capture_bench.cpp)
target_link_libraries(bench_capture PRIVATE corvanta_capture benchmark::benchmark)
