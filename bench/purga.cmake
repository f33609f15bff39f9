# The purge against the rows it deletes and the size of the store.
add_executable(kez-bench-purga ${CMAKE_CURRENT_LIST_DIR}/bench_purga.cpp)
target_link_libraries(kez-bench-purga PRIVATE kez_store Qt6::Sql)
target_compile_definitions(kez-bench-purga PRIVATE KEZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench kez-bench-purga)
