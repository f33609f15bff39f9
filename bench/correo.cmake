# The mail exchange on the test mail servers: a reception pass over many
# answers (rate and the event loop's longest pause), a 50 MB attachment
# received and saved (memory), an official request handed over (time,
# against curl). Needs the tests' mail servers.
if(TARGET kez_test_correo)
  add_executable(kez-bench-correo ${CMAKE_CURRENT_LIST_DIR}/bench_correo.cpp)
  target_link_libraries(kez-bench-correo PRIVATE kez_test_correo kez_test_intercambio Qt6::Gui Qt6::Sql)
  target_compile_definitions(kez-bench-correo PRIVATE KEZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(bench kez-bench-correo)
endif()
