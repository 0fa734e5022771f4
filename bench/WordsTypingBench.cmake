# The typing benchmark draws the words page: it links the widgets and reads the built databases.
if(TARGET WordsTypingBench)
  target_link_libraries(WordsTypingBench PRIVATE parvane_ui Qt6::Test)
  target_compile_definitions(WordsTypingBench PRIVATE
    PARVANE_BUILT_DICTIONARY="${CMAKE_BINARY_DIR}/resources")
  if(TARGET dictionary_databases)
    add_dependencies(WordsTypingBench dictionary_databases)
  endif()
endif()
