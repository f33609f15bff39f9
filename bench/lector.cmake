# The live reader: from a captured image to the BMP handed over, and the
# operator's verification round trip on loopback. Needs the virtual reader
# and the central unit double of the tests.
if(TARGET kez_test_lector AND TARGET kez_test_doble)
  add_executable(kez-bench-lector ${CMAKE_CURRENT_LIST_DIR}/bench_lector.cpp)
  target_link_libraries(kez-bench-lector PRIVATE kez_verificacion kez_lector kez_services kez_test_lector kez_test_doble)
  add_dependencies(bench kez-bench-lector)
endif()
