# The vault benchmark once more, with the program's wiping heap linked (every
# freed block zeroed, as in the program itself): run it beside bench_vault
# to see what the wipe costs.
if(TARGET bench_vault)
  get_target_property(vault_sources bench_vault SOURCES)
  get_target_property(vault_libraries bench_vault LINK_LIBRARIES)
  add_executable(bench_vault_wiped ${vault_sources})
  target_link_libraries(bench_vault_wiped PRIVATE ${vault_libraries} corvanta_wiping_heap)
endif()

# The command-API vault benchmark with the wiping heap: the program's own
# heap, as the vault table reports it.
if(TARGET bench_vault_api)
  get_target_property(api_sources bench_vault_api SOURCES)
  get_target_property(api_libraries bench_vault_api LINK_LIBRARIES)
  add_executable(bench_vault_api_wiped ${api_sources})
  target_link_libraries(bench_vault_api_wiped PRIVATE ${api_libraries} corvanta_wiping_heap)
endif()
