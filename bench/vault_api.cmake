# The vault through the command API: save, load, unlock and status at 5k and
# 20k entities, and the bare Argon2id derivation. The heap set-up of the
# server's start-up is compiled in, so that the process keeps its freed
# memory as the server does.
add_executable(bench_vault_api ${CMAKE_CURRENT_LIST_DIR}/vault_api_bench.cpp
  ${PROJECT_SOURCE_DIR}/src/lib/heap_retention.cpp)
target_link_libraries(bench_vault_api PRIVATE corvanta_commands benchmark::benchmark PkgConfig::ARGON2)
