corvanta_fuzz(fuzz_snapshot_reader
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/snapshot_reader.cpp
  DEPS corvanta_domain
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/snapshot_reader)
