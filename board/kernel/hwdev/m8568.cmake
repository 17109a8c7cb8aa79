# MPC8568E base: component start-up, interrupt controller defaults, register-block accessors and
# the "mpc" console set.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/m8568.cpp
  ${CMAKE_CURRENT_LIST_DIR}/m8568_cmds.cpp
)

qz_test(rko_m8568_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/m8568_test.cpp
  LIBS rko_kfixture plat_models)
target_include_directories(rko_m8568_test PRIVATE
  ${PROJECT_SOURCE_DIR}/board/messaging/tasks/cmdcon/test)
