corvanta_fuzz(request_head
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/request_head.cpp
  DEPS corvanta_http
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/request_head)
