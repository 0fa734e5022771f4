# The live memory benchmark shows the main window and runs a session on the tests' fake clock
# and private PulseAudio server, so it links the view library and builds those helpers in.
if(TARGET LiveMemoryBench)
  target_sources(LiveMemoryBench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/PulseServer.cpp
                                         ${CMAKE_SOURCE_DIR}/tests/support/FakeClock.cpp)
  target_include_directories(LiveMemoryBench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(LiveMemoryBench PRIVATE parvane_ui PkgConfig::PULSE Qt6::Test)
endif()
