# WSQ encode and decode times, sizes and quality on the fingerprint samples.
set(KEZ_BENCH_MUESTRAS "${CMAKE_SOURCE_DIR}/tests/fixtures/fingerprints")
add_executable(kez-bench-wsq ${CMAKE_CURRENT_LIST_DIR}/bench_wsq.cpp)
target_link_libraries(kez-bench-wsq PRIVATE kez_biometria)
target_compile_definitions(kez-bench-wsq PRIVATE KEZ_BENCH_MUESTRAS="${KEZ_BENCH_MUESTRAS}")
add_dependencies(bench kez-bench-wsq)
