# MPC8568E base: component start-up, interrupt controller defaults, register-block accessors and
# the "mpc" console set.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/m8568.cpp
  ${CMAKE_CURRENT_LIST_DIR}/m8568_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/random.cpp
)
qz_test_sources(rko_glue_test ${CMAKE_CURRENT_LIST_DIR}/test/m8568_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/random_test.cpp)
