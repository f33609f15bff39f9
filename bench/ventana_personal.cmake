# The personal request window, its posts and the request searches on a large store.
add_executable(kez-bench-ventana-personal ${CMAKE_CURRENT_LIST_DIR}/bench_ventana_personal.cpp)
target_link_libraries(kez-bench-ventana-personal PRIVATE kez_bench_llenado kez_ventana_personal kez_ventanas_consultas)
target_compile_definitions(kez-bench-ventana-personal PRIVATE KEZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench kez-bench-ventana-personal)
