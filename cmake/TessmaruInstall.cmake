# SPDX-License-Identifier: MIT
# The installed package (the install component dev): headers under <prefix>/include/tessmaru/, the libraries, a
# relocatable CMake package (tessmaru::encoder, tessmaru::component) and pkg-config
# files. Nothing in it names a path of the machine that built it.
include(CMakePackageConfigHelpers)

set(TESSMARU_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tessmaru)

# tessmaru_install_library(TARGET EXPORT_NAME): a library of the package, installed and
# exported as tessmaru::EXPORT_NAME.
function(tessmaru_install_library target export_name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS ${target} EXPORT tessmaruTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
endfunction()

# The headers that ROOTS reach through #include "...", found among the headers of
# the layers' folders. The project's headers include each other by file name, so
# they are installed side by side in one folder and every name must be unique.
function(tessmaru_header_closure out)
  set(known "")
  foreach(layer IN LISTS layers)
    file(GLOB_RECURSE headers ${PROJECT_SOURCE_DIR}/${layer}/*.h)
    foreach(header IN LISTS headers)
      get_filename_component(name ${header} NAME)
      if(DEFINED path_${name})
        message(FATAL_ERROR "Two headers are named ${name}: ${path_${name}} and ${header}")
      endif()
      set(path_${name} ${header})
    endforeach()
  endforeach()
  set(pending ${ARGN})
  set(found "")
  while(pending)
    list(POP_FRONT pending name)
    if(name IN_LIST found OR NOT DEFINED path_${name})
      continue()
    endif()
    list(APPEND found ${name})
    file(STRINGS ${path_${name}} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
      list(APPEND pending ${included})
    endforeach()
  endwhile()
  set(files "")
  foreach(name IN LISTS found)
    list(APPEND files ${path_${name}})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Libs.private of a pkg-config file: the libraries that TARGET links privately, as -l
# flags (imported targets of pkg-config modules are left to Requires.private).
function(tessmaru_pkg_private_libs out)
  set(flags "")
  foreach(library IN LISTS ARGN)
    get_filename_component(name ${library} NAME_WE)
    string(REGEX REPLACE "^lib" "" name ${name})
    list(APPEND flags -l${name})
  endforeach()
  list(JOIN flags " " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

function(tessmaru_install_package)
  set(roots Encoder.h FamilyVersions.h)
  if(NOT TESSMARU_ENCODER_ONLY)
    list(APPEND roots QRCode.h MatrixPicture.h SymbolReader.h)
  endif()
  tessmaru_header_closure(headers ${roots})
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessmaru COMPONENT dev)

  install(EXPORT tessmaruTargets NAMESPACE tessmaru:: DESTINATION ${TESSMARU_CMAKE_DIR} COMPONENT dev)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tessmaruConfig.cmake.in
    ${PROJECT_BINARY_DIR}/tessmaruConfig.cmake INSTALL_DESTINATION ${TESSMARU_CMAKE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/tessmaruConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  set(config_files ${PROJECT_BINARY_DIR}/tessmaruConfig.cmake ${PROJECT_BINARY_DIR}/tessmaruConfigVersion.cmake)
  install(FILES ${config_files} DESTINATION ${TESSMARU_CMAKE_DIR} COMPONENT dev)

  set(pc_names tessmaru-encoder)
  if(NOT TESSMARU_ENCODER_ONLY)
    list(APPEND pc_names tessmaru)
    # FreeType, fontconfig, libpng, zlib and libUEMF are opened at first use: the
    # static libraries need only the loader.
    tessmaru_pkg_private_libs(TESSMARU_PC_LIBS_PRIVATE ${CMAKE_DL_LIBS})
  endif()
  # Relative to the .pc file's own folder, so that the installed tree can move.
  file(RELATIVE_PATH TESSMARU_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" TESSMARU_PC_PREFIX ${TESSMARU_PC_PREFIX})
  foreach(pc IN LISTS pc_names)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
  endforeach()
endfunction()
