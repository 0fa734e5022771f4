# Source files are gathered by folder so that the layout decides which target a file
# belongs to: src/platform -> parvane_platform; every views/ folder, app/ and pages/ ->
# parvane_ui; every other folder of src -> parvane_core.
function(parvane_collect out_var)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/src/${dir}/*.c"
      "${CMAKE_SOURCE_DIR}/src/${dir}/*.h")
    list(APPEND result ${found})
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()
