find_package(nlohmann_json REQUIRED)
add_executable(bench_json ${CMAKE_CURRENT_SOURCE_DIR}/json_bench.cpp)
target_link_libraries(bench_json PRIVATE corvanta_json benchmark::benchmark nlohmann_json::nlohmann_json)
# Peak memory of reading a large byte list; run on its own so nothing else
# raises the process's peak.
add_executable(bench_json_bytes_memory ${CMAKE_CURRENT_SOURCE_DIR}/json_bytes_memory.cpp)
target_link_libraries(bench_json_bytes_memory PRIVATE corvanta_json)
# Time and peak memory of reading large command requests (each case in a
# child process of its own).
add_executable(bench_json_request_memory ${CMAKE_CURRENT_SOURCE_DIR}/json_request_memory.cpp)
target_link_libraries(bench_json_request_memory PRIVATE corvanta_commands corvanta_json)
