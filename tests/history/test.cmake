# The tests drive the simulator's sign-in and notice endpoints; build them in here unless the
# simulator's own library already carries them.
get_target_property(parvane_sim_sources parvane_service_sim_lib SOURCES)
foreach(file SignInSim.cpp NoticesSim.cpp)
  if(NOT file IN_LIST parvane_sim_sources)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/service-sim/${file})
  endif()
endforeach()
