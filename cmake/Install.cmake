# What `cmake --install <build> --prefix P` puts under P:
#   bin/kugelsturm                      the game (run path $ORIGIN/../lib/kugelsturm)
#   lib/kugelsturm/*.dll                the module files
#   lib/liborv_vector.a                 OrvVector's out-of-line members, for programs that
#                                       hand OrvVector values to a module
#   lib/liborv_broadphase.a             the broad-phase library (orv/BroadPhase.h)
#   include/orv/*.h                     the public contracts
#   lib/cmake/Kugelsturm/               find_package(Kugelsturm): targets Kugelsturm::orv and
#                                       Kugelsturm::broadphase
#   lib/pkgconfig/kugelsturm.pc         the same for pkg-config, and
#   lib/pkgconfig/kugelsturm-broadphase.pc
#   share/kugelsturm/media/             the game's media
#   share/doc/kugelsturm/               README and module guide
# Tests, benchmarks, tools and the other static libraries stay in the build tree.
include(CMakePackageConfigHelpers)

install(TARGETS kugelsturm_installed RUNTIME DESTINATION bin)
install(TARGETS Orv_AI Orv_DI Orv_DA Orv_DX Orv_GEN Orv_PH Orv_WSN KvDev
  LIBRARY DESTINATION ${ORV_INSTALL_MODULEDIR})
install(TARGETS orv_vector orv_broadphase ARCHIVE DESTINATION lib)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/orv/ DESTINATION include/orv FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/media/ DESTINATION ${ORV_INSTALL_DATADIR}/media)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/kugelsturm)
install(FILES ${PROJECT_SOURCE_DIR}/docs/modules.md DESTINATION share/doc/kugelsturm OPTIONAL)

set(ORV_PACKAGE_DIR lib/cmake/Kugelsturm)
set(ORV_INSTALL_INCLUDEDIR include)
set(ORV_INSTALL_LIBDIR lib)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KugelsturmConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/KugelsturmConfig.cmake
  INSTALL_DESTINATION ${ORV_PACKAGE_DIR}
  PATH_VARS ORV_INSTALL_INCLUDEDIR ORV_INSTALL_LIBDIR ORV_INSTALL_MODULEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/KugelsturmConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/KugelsturmConfig.cmake
              ${CMAKE_BINARY_DIR}/package/KugelsturmConfigVersion.cmake
  DESTINATION ${ORV_PACKAGE_DIR})

# Relocatable as the CMake package is: every path follows from where the file lies.
configure_file(${PROJECT_SOURCE_DIR}/cmake/kugelsturm.pc.in ${CMAKE_BINARY_DIR}/package/kugelsturm.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kugelsturm-broadphase.pc.in
  ${CMAKE_BINARY_DIR}/package/kugelsturm-broadphase.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/kugelsturm.pc ${CMAKE_BINARY_DIR}/package/kugelsturm-broadphase.pc
  DESTINATION lib/pkgconfig)
