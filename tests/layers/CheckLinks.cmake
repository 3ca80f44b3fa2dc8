# Fails when a Qt-Core-only module's library links a window-system library, directly or through
# what it links. WINDOW_LINKING lists each such link as "target->library"; the test's CMakeLists
# works them out when the build is configured.
cmake_minimum_required(VERSION 3.16)
if(WINDOW_LINKING)
  foreach(link IN LISTS WINDOW_LINKING)
    message(SEND_ERROR "links the window system: ${link}")
  endforeach()
  message(FATAL_ERROR "a Qt-Core-only module links widgets")
endif()
message(STATUS "the Qt-Core-only modules link no widgets")
