# SPDX-License-Identifier: MIT
# libUEMF, which writes the EMF and WMF records, ships no CMake or pkg-config file of
# its own. Gives the imported target Uemf::Uemf.
find_path(Uemf_INCLUDE_DIR uemf.h)
find_library(Uemf_LIBRARY uemf)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Uemf REQUIRED_VARS Uemf_LIBRARY Uemf_INCLUDE_DIR)
mark_as_advanced(Uemf_INCLUDE_DIR Uemf_LIBRARY)
if(Uemf_FOUND AND NOT TARGET Uemf::Uemf)
  add_library(Uemf::Uemf UNKNOWN IMPORTED)
  set_target_properties(Uemf::Uemf PROPERTIES
    IMPORTED_LOCATION ${Uemf_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${Uemf_INCLUDE_DIR})
endif()
