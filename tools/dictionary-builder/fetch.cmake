# Fetches one npm package as its archive (`npm pack`, so no install script runs), checks the
# archive's SHA-256 against the pinned value and unpacks it.
#   cmake -DNAME=… -DVERSION=… -DSHA256=… -DFOLDER=… -DMEMBER=… -P fetch.cmake
set(archive "${FOLDER}/${NAME}-${VERSION}.tgz")
set(unpacked "${FOLDER}/${NAME}-${VERSION}")
file(MAKE_DIRECTORY "${FOLDER}")

if(EXISTS "${archive}")
  file(SHA256 "${archive}" actual)
  if(NOT actual STREQUAL SHA256)
    file(REMOVE "${archive}")
  endif()
endif()
if(NOT EXISTS "${archive}")
  find_program(NPM npm)
  if(NOT NPM)
    message(FATAL_ERROR "npm is needed to fetch ${NAME}@${VERSION} (scripts/install-deps installs it)")
  endif()
  execute_process(COMMAND "${NPM}" pack "${NAME}@${VERSION}" --ignore-scripts --silent
    WORKING_DIRECTORY "${FOLDER}" RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0 OR NOT EXISTS "${archive}")
    message(FATAL_ERROR "npm pack ${NAME}@${VERSION} failed (${result})")
  endif()
  file(SHA256 "${archive}" actual)
  if(NOT actual STREQUAL SHA256)
    file(REMOVE "${archive}")
    message(FATAL_ERROR "${NAME}@${VERSION}: SHA-256 ${actual} is not the pinned ${SHA256}")
  endif()
endif()

file(REMOVE_RECURSE "${unpacked}")
file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${unpacked}")
if(NOT EXISTS "${unpacked}/${MEMBER}")
  message(FATAL_ERROR "${archive} holds no ${MEMBER}")
endif()
# The archive's files carry old times; a fresh one keeps the build from unpacking again.
file(TOUCH "${unpacked}/${MEMBER}")
