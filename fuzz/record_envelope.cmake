corvanta_fuzz(record_envelope
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/record_envelope.cpp
  DEPS corvanta_vault
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/record_envelope)
