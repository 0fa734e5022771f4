# The latency benchmark opens the main window and starts a private PulseAudio server with the
# tests' helper, so it links the view library and builds that helper in.
if(TARGET LatencyBench)
  target_sources(LatencyBench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/PulseServer.cpp)
  target_include_directories(LatencyBench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(LatencyBench PRIVATE parvane_ui PkgConfig::PULSE Qt6::Test)
endif()
