# Store size against start-up, posting and searching.
add_executable(kez-bench-arranque ${CMAKE_CURRENT_LIST_DIR}/bench_arranque.cpp)
target_link_libraries(kez-bench-arranque PRIVATE kez_app)
add_library(kez_bench_llenado STATIC ${CMAKE_CURRENT_LIST_DIR}/llenado.cpp ${CMAKE_CURRENT_LIST_DIR}/llenado.h)
target_link_libraries(kez_bench_llenado PUBLIC kez_store)
add_executable(kez-bench-almacen ${CMAKE_CURRENT_LIST_DIR}/bench_almacen.cpp)
target_link_libraries(kez-bench-almacen PRIVATE kez_bench_llenado Qt6::Sql)
target_compile_definitions(kez-bench-almacen PRIVATE
  KEZ_BENCH_ARRANQUE="$<TARGET_FILE:kez-bench-arranque>"
  KEZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench kez-bench-almacen kez-bench-arranque)
