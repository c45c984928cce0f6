# Twins of the vault benchmarks with the program's wiping heap linked (every
# freed block zeroed, as in the program itself): bench_vault_wiped beside
# bench_vault shows what the wipe costs; bench_vault_api_wiped is the
# program's own heap, as the vault table reports it.
function(corvanta_wiped_twin name)
  if(TARGET ${name})
    get_target_property(sources ${name} SOURCES)
    get_target_property(libraries ${name} LINK_LIBRARIES)
    add_executable(${name}_wiped ${sources})
    target_link_libraries(${name}_wiped PRIVATE ${libraries} corvanta_wiping_heap)
  endif()
endfunction()

corvanta_wiped_twin(bench_vault)
corvanta_wiped_twin(bench_vault_api)
