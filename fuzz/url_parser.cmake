corvanta_fuzz(url_parser
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/url_parser.cpp
  DEPS corvanta_url
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/url_parser)
