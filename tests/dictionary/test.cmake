# The fixture databases are made from the SQL text in fixtures/; the smoke test reads the built
# databases in ${CMAKE_BINARY_DIR}/resources.
target_link_libraries(${target} PRIVATE SQLite::SQLite3)
target_compile_definitions(${target} PRIVATE
  PARVANE_DICTIONARY_FIXTURES="${dir}/fixtures"
  PARVANE_BUILT_DICTIONARY="${CMAKE_BINARY_DIR}/resources")
if(TARGET dictionary_databases)
  add_dependencies(${target} dictionary_databases)
endif()
# The builder's readers, for the tests of how they clean the word lists.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/dictionary-builder/EcdictReader.cpp
  ${CMAKE_SOURCE_DIR}/tools/dictionary-builder/CedictReader.cpp
  ${CMAKE_SOURCE_DIR}/tools/dictionary-builder/WordNetReader.cpp
  ${CMAKE_SOURCE_DIR}/tools/dictionary-builder/CompactStorage.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/dictionary-builder)
