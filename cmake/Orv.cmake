# Helpers shared by every target of the project.

# Warnings as errors on our own code only.
function(orv_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # Our own headers by their path from the root ("platform/Module.h"); the public contracts
  # as "orv/IOrvAIDevice.h", the way programs built against the installed package name them.
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
endfunction()

# orv_add_module(<name> SOURCES ... LIBS ...)
# Builds the engine module <name> as an ELF shared object named <name>.dll in <build>/bin.
# Symbols are hidden except those marked ORV_EXPORT; -Bsymbolic keeps the module's own
# calls inside the module even when the program exports a symbol of the same name.
# LIBS are linked whole, so exported members that live in static libraries (OrvVector) stay.
function(orv_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;WHOLE" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  orv_defaults(${name})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY ${ORV_BIN_DIR})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  foreach(lib ${ARG_WHOLE})
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# orv_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [WORKDIR dir])
# One GoogleTest program under <build>/tests, its cases registered with CTest at test time.
# Tests run in <build>/tests unless WORKDIR says otherwise; the test main sets ORV_BIN_DIR
# (<build>/bin) and ORV_SOURCE_DIR (the repository root) in the environment.
function(orv_add_gtest name)
  cmake_parse_arguments(ARG "" "WORKDIR" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  orv_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ORV_TEST_BIN_DIR="${ORV_BIN_DIR}" ORV_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_WORKDIR)
    set(ARG_WORKDIR ${CMAKE_BINARY_DIR}/tests)
  endif()
  # Discovery passes properties through a generated script that cannot carry list values:
  # one label per test program, no ENVIRONMENT.
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
    list(APPEND props LABELS ${label})
  endif()
  # Tests that use the X display run one at a time: keyboard focus and pointer are shared.
  if("gui" IN_LIST ARG_LABELS OR "e2e" IN_LIST ARG_LABELS)
    list(APPEND props RESOURCE_LOCK x_display)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${ARG_WORKDIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
