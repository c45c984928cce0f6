# Unlock, load, save, backup and restore of vaults of 0 to 20k entities.
add_executable(bench_vault ${CMAKE_CURRENT_LIST_DIR}/vault_bench.cpp)
target_link_libraries(bench_vault PRIVATE corvanta_vault benchmark::benchmark)
