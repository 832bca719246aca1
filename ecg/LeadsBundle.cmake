# The 12-lead view's image bundle, made at build time from the rhythm catalogue by ekgsynth
# (MakeLeadsBundle.cmake): <build>/assets/leads, installed with the rest of the data. The
# pictures are never committed: a changed rhythm rebuilds ekgsynth, and with it the bundle.
set(BEDSIDE_LEADS_BUNDLE ${PROJECT_BINARY_DIR}/assets/leads)
add_custom_command(OUTPUT ${BEDSIDE_LEADS_BUNDLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/assets
  # A sanitizer build's ekgsynth reports the font library's own caches as leaks, as the
  # tests' runs do; the same suppressions apply.
  COMMAND ${CMAKE_COMMAND} -E env LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0
          ${CMAKE_COMMAND} -DEKGSYNTH=$<TARGET_FILE:ekgsynth> -DOUTPUT=${BEDSIDE_LEADS_BUNDLE}
          -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/leads-pictures -P ${CMAKE_CURRENT_SOURCE_DIR}/MakeLeadsBundle.cmake
  DEPENDS ekgsynth ${CMAKE_CURRENT_SOURCE_DIR}/MakeLeadsBundle.cmake
  COMMENT "Drawing the 12-lead pictures of every rhythm"
  VERBATIM)
add_custom_target(leads_bundle ALL DEPENDS ${BEDSIDE_LEADS_BUNDLE})
install(FILES ${BEDSIDE_LEADS_BUNDLE} DESTINATION ${CMAKE_INSTALL_DATADIR}/bedside)
if(TARGET ecg_tests)
  add_dependencies(ecg_tests leads_bundle)
  target_compile_definitions(ecg_tests PRIVATE BEDSIDE_LEADS_BUNDLE="${BEDSIDE_LEADS_BUNDLE}")
endif()
