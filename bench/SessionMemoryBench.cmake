# The session memory benchmark opens the main window and starts a private PulseAudio server with
# the tests' helper, so it links the view library and builds that helper in.
if(TARGET SessionMemoryBench)
  target_sources(SessionMemoryBench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/PulseServer.cpp)
  target_include_directories(SessionMemoryBench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(SessionMemoryBench PRIVATE parvane_ui PkgConfig::PULSE Qt6::Test)
endif()
