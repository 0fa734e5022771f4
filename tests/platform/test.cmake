add_executable(defaults-probe ${dir}/helpers/DefaultsProbe.cpp)
target_link_libraries(defaults-probe PRIVATE parvane_platform)
add_dependencies(${target} defaults-probe)
target_compile_definitions(${target} PRIVATE DEFAULTS_PROBE="$<TARGET_FILE:defaults-probe>")
