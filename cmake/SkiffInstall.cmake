# What `cmake --install` puts in a prefix for a game team: every library of the framework and
# the desktop client (static), their public headers (never an internal/ folder), skiff-client and
# skiff-build, the data files the two find relative to themselves (share/skiff/), a CMake
# package (find_package(Skiff CONFIG): Skiff::engine, Skiff::framework, Skiff::client...) and a
# pkg-config file. Install rules add no compile work: they copy what the build made.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The folders whose libraries and headers a game may use: the framework and the client, not the
# content tool's or the demo server's own code.
set(SKIFF_INSTALLED_FOLDERS ${SKIFF_FOLDERS})
list(REMOVE_ITEM SKIFF_INSTALLED_FOLDERS apps/build apps/demo-server)

set(SKIFF_INSTALLED_LIBRARIES skiff_bullet)
foreach(folder IN LISTS SKIFF_INSTALLED_FOLDERS)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND SKIFF_INSTALLED_LIBRARIES ${target})
    endif()
  endforeach()
endforeach()

# The whole framework in one name, for a game that does not pick its libraries one by one.
add_library(skiff_framework INTERFACE)
target_link_libraries(skiff_framework INTERFACE skiff_startup)
list(APPEND SKIFF_INSTALLED_LIBRARIES skiff_framework)

# Skiff::engine, Skiff::engine_ui, Skiff::client...: the target's name less its prefix.
set(SKIFF_LINK_FLAGS "")
foreach(target IN LISTS SKIFF_INSTALLED_LIBRARIES)
  string(REGEX REPLACE "^skiff_" "" export_name ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    string(APPEND SKIFF_LINK_FLAGS " -l${target}")
  endif()
endforeach()

install(TARGETS ${SKIFF_INSTALLED_LIBRARIES} EXPORT SkiffTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS skiff-client skiff-build RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Headers keep their source-root paths (every include is written from the root).
foreach(root engine core util startup hotupdate files assets lua net motion apps/client)
  install(DIRECTORY ${root}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${root}
    FILES_MATCHING PATTERN "*.h" PATTERN "*.inl"
    PATTERN "internal" EXCLUDE
    PATTERN "builtin" EXCLUDE)
endforeach()

# Data, found through engine::DataFolder: bin/../share/skiff/NAME.
set(SKIFF_DATA_DIR ${CMAKE_INSTALL_DATADIR}/skiff)
install(DIRECTORY engine/builtin/ DESTINATION ${SKIFF_DATA_DIR}/builtin)
install(DIRECTORY apps/build/templates/ DESTINATION ${SKIFF_DATA_DIR}/templates)

set(SKIFF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Skiff)
install(EXPORT SkiffTargets NAMESPACE Skiff:: DESTINATION ${SKIFF_CMAKE_DIR})
configure_package_config_file(cmake/package/SkiffConfig.cmake.in ${PROJECT_BINARY_DIR}/package/SkiffConfig.cmake
  INSTALL_DESTINATION ${SKIFF_CMAKE_DIR}
  PATH_VARS SKIFF_DATA_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/SkiffConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/SkiffConfig.cmake ${PROJECT_BINARY_DIR}/package/SkiffConfigVersion.cmake
  cmake/SkiffDependencies.cmake
  DESTINATION ${SKIFF_CMAKE_DIR})

# pkg-config: every library in one link group (static archives in any order), then the outside
# libraries, by their own .pc files where they have one.
configure_file(cmake/package/skiff.pc.in ${PROJECT_BINARY_DIR}/package/skiff.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/skiff.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
