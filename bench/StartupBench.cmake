# The start-up benchmark opens the main window, so it links the view library as well.
if(TARGET StartupBench)
  target_link_libraries(StartupBench PRIVATE parvane_ui)
endif()
