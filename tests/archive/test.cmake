add_executable(import-killer ${dir}/helpers/ImportKiller.cpp)
target_link_libraries(import-killer PRIVATE parvane_core)
add_dependencies(${target} import-killer)
target_compile_definitions(${target} PRIVATE IMPORT_KILLER="$<TARGET_FILE:import-killer>")
