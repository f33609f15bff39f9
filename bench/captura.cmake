# The ten-finger capture: a capture to its graded box, the save of ten
# fingers, the card composed and rendered to PDF.
if(KEZ_GUI)
  add_executable(kez-bench-captura ${CMAKE_CURRENT_LIST_DIR}/bench_captura.cpp)
  target_link_libraries(kez-bench-captura PRIVATE kez_captura_ui kez_informes)
  target_compile_definitions(kez-bench-captura PRIVATE KEZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(bench kez-bench-captura)
endif()
