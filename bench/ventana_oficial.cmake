# Opening the official request window on a large store; the offence filter.
add_executable(kez-bench-ventana-oficial ${CMAKE_CURRENT_LIST_DIR}/bench_ventana_oficial.cpp)
target_link_libraries(kez-bench-ventana-oficial PRIVATE kez_bench_llenado kez_ventana_oficial)
target_compile_definitions(kez-bench-ventana-oficial PRIVATE KEZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench kez-bench-ventana-oficial)
