corvanta_fuzz(request_envelope
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/request_envelope.cpp
  DEPS corvanta_commands
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/request_envelope)
