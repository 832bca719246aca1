# Installs the reusable engine libraries with a CMake package:
#   find_package(Bedside CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE Bedside::ekgcore)
include(CMakePackageConfigHelpers)

set(BEDSIDE_INSTALLED_LIBS "")
foreach(lib nrbf ekgcore)
  if(TARGET ${lib})
    list(APPEND BEDSIDE_INSTALLED_LIBS ${lib})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${lib}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
endforeach()

if(BEDSIDE_INSTALLED_LIBS)
  install(TARGETS ${BEDSIDE_INSTALLED_LIBS} EXPORT BedsideTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT BedsideTargets NAMESPACE Bedside:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Bedside)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BedsideConfig.cmake.in
    ${PROJECT_BINARY_DIR}/BedsideConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Bedside)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/BedsideConfigVersion.cmake COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/BedsideConfig.cmake ${PROJECT_BINARY_DIR}/BedsideConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Bedside)
endif()
