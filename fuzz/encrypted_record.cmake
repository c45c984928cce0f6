corvanta_fuzz(encrypted_record
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/encrypted_record.cpp
  DEPS corvanta_crypto
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/encrypted_record)
