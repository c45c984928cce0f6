corvanta_fuzz(side_file
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/side_file.cpp
  DEPS corvanta_vault
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/side_file)
