# The history benchmark draws the page, so it links the view library as well.
if(TARGET HistoryBench)
  target_link_libraries(HistoryBench PRIVATE parvane_ui)
endif()
