# The settings benchmark changes preferences in an open main window, so it links the view library.
if(TARGET SettingsBench)
  target_link_libraries(SettingsBench PRIVATE parvane_ui)
endif()
