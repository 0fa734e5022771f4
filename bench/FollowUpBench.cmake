# The follow-up benchmark measures the conversation's widgets, so it links the view library.
if(TARGET FollowUpBench)
  target_link_libraries(FollowUpBench PRIVATE parvane_ui)
endif()
