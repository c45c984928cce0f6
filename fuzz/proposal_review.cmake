# Uses the small collection of the capture tests.
corvanta_fuzz(proposal_review
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/proposal_review.cpp
  DEPS corvanta_capture
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/proposal_review)
if(TARGET proposal_review)
  target_include_directories(proposal_review PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
