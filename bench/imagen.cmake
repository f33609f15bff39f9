# Image acceptance rules: the card and document checks on full-size pages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIFF_BENCH_IMAGEN REQUIRED IMPORTED_TARGET libtiff-4)
add_executable(kez-bench-imagen ${CMAKE_CURRENT_LIST_DIR}/bench_imagen.cpp)
target_link_libraries(kez-bench-imagen PRIVATE kez_imagen_reglas PkgConfig::TIFF_BENCH_IMAGEN)
add_dependencies(bench kez-bench-imagen)
