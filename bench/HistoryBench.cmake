# The history benchmark draws the page, so it links the view library as well; its session model
# runs on the tests' fakes of capture and reading aloud.
if(TARGET HistoryBench)
  target_include_directories(HistoryBench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(HistoryBench PRIVATE parvane_ui)
endif()
