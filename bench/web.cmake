# The central unit's web services and state listings: SOAP round trip and
# our own share of it, a state listing applied to a large store, fail-over
# between base addresses. Needs the central unit double of the tests.
if(TARGET kez_test_doble)
  add_executable(kez-bench-web ${CMAKE_CURRENT_LIST_DIR}/bench_web.cpp)
  target_link_libraries(kez-bench-web PRIVATE kez_exchange kez_services kez_test_doble Qt6::Sql)
  target_compile_definitions(kez-bench-web PRIVATE KEZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(bench kez-bench-web)
endif()
