# The words page model reads the dictionary fixtures of tests/dictionary, made from SQL text.
target_link_libraries(${target} PRIVATE SQLite::SQLite3)
target_compile_definitions(${target} PRIVATE
  PARVANE_DICTIONARY_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/dictionary/fixtures")
