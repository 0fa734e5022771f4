# The dictionary benchmark reads the built databases and times the builder on the same inputs.
if(TARGET DictionaryBench AND TARGET dictionary_databases)
  get_property(build_args GLOBAL PROPERTY PARVANE_DICTIONARY_BUILD_ARGS)
  set(quoted)
  foreach(arg IN LISTS build_args)
    string(APPEND quoted "\"${arg}\", ")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/DictionaryBenchConfig.h CONTENT
"#pragma once
inline constexpr const char* builtDictionary = \"${CMAKE_BINARY_DIR}/resources\";
inline constexpr const char* dictionaryBuilder = \"$<TARGET_FILE:parvane-dictionary-builder>\";
inline constexpr const char* builderArguments[] = {${quoted}};
")
  target_include_directories(DictionaryBench PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
  add_dependencies(DictionaryBench dictionary_databases)
endif()
