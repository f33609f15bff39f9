# NFIQ grading time and memory on the 545 x 497 sample finger.
add_executable(kez-bench-nfiq ${CMAKE_CURRENT_LIST_DIR}/bench_nfiq.cpp)
target_link_libraries(kez-bench-nfiq PRIVATE kez_biometria)
target_compile_definitions(kez-bench-nfiq PRIVATE
  KEZ_BENCH_MUESTRAS="${CMAKE_SOURCE_DIR}/tests/fixtures/fingerprints")
add_dependencies(bench kez-bench-nfiq)
