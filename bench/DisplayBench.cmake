# The display benchmark measures widgets, so it links the view library as well.
if(TARGET DisplayBench)
  target_link_libraries(DisplayBench PRIVATE parvane_ui)
endif()
