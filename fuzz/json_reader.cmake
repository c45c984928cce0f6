corvanta_fuzz(json_reader
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/json_reader.cpp
  DEPS corvanta_json
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/json_reader)
