# The build number this build was configured with, so a test can check what the default sends.
target_compile_definitions(${target} PRIVATE PARVANE_BUILD_NUMBER_SETTING="${PARVANE_BUILD_NUMBER}")
