add_executable(journal-filer ${dir}/helpers/JournalFiler.cpp)
target_link_libraries(journal-filer PRIVATE parvane_core)
add_dependencies(${target} journal-filer)
target_compile_definitions(${target} PRIVATE JOURNAL_FILER="$<TARGET_FILE:journal-filer>")
