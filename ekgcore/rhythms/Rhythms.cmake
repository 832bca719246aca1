# The built-in rhythm catalogue: every rhythms/*.toml is packed by rhythmpack into
# gzip-compressed serialised definitions, compiled into ekgcore as one generated
# source. Included from ekgcore/CMakeLists.txt after the library is declared.
file(GLOB _ekg_rhythm_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.toml)
list(SORT _ekg_rhythm_sources)
set(_ekg_rhythm_table ${CMAKE_CURRENT_BINARY_DIR}/generated/RhythmsTable.cpp)

add_custom_command(
  OUTPUT ${_ekg_rhythm_table}
  COMMAND $<TARGET_FILE:rhythmpack> ${_ekg_rhythm_table} ${_ekg_rhythm_sources}
  DEPENDS rhythmpack ${_ekg_rhythm_sources}
  COMMENT "Packing ${CMAKE_CURRENT_LIST_DIR} into the rhythm catalogue"
  VERBATIM)
target_sources(ekgcore PRIVATE ${_ekg_rhythm_table})
