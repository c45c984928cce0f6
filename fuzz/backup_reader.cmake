corvanta_fuzz(backup_reader
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/backup_reader.cpp
  DEPS corvanta_vault
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/backup_reader)
