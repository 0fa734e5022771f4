# The processor benchmark opens the main window and starts a private PulseAudio server with the
# tests' helper, so it links the view library and builds that helper in (with Qt Test, which its
# waits use).
if(TARGET CpuBench)
  target_sources(CpuBench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/PulseServer.cpp)
  target_include_directories(CpuBench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(CpuBench PRIVATE parvane_ui PkgConfig::PULSE Qt6::Test)
endif()
