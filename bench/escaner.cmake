# Scanning: deskew, rotation and the page files; editing multi-page documents.
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(kez-bench-escaner ${CMAKE_CURRENT_LIST_DIR}/bench_escaner.cpp)
target_link_libraries(kez-bench-escaner PRIVATE kez_escaner Qt6::Gui)
add_dependencies(bench kez-bench-escaner)
