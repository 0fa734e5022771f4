# The engine benchmark's session model runs on the tests' fakes of capture and reading aloud.
if(TARGET EngineBench)
  target_include_directories(EngineBench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
