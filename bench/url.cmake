add_executable(bench_url ${CMAKE_CURRENT_SOURCE_DIR}/url_bench.cpp)
target_link_libraries(bench_url PRIVATE corvanta_url corvanta_text benchmark::benchmark)
