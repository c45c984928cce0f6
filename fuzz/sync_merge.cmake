corvanta_fuzz(fuzz_sync_merge
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sync_merge.cpp
  DEPS corvanta_sync
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/sync_merge)
