# The input module: its logic as a static library that tests link, and Orv_DI.dll.
add_library(orv_input STATIC
  ${CMAKE_CURRENT_LIST_DIR}/OrvDI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvDIDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvKeyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvMouse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvJoystick.cpp)
orv_defaults(orv_input)
target_link_libraries(orv_input PUBLIC orv_dinput orv_modulelog)

orv_add_module(Orv_DI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/OrvDIExports.cpp
  WHOLE orv_vector
  LIBS orv_input)
