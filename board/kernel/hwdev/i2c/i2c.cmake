# The I2C controllers and their command sequencer, "$i2c" with the device resources, the device
# drivers, "$eeprom" with the console set "eeprom", and "$phy" with the MDIO command ring.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/i2cctl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/i2ctask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/i2cdevs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eeprom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../phy/phy.cpp
)
qz_test_sources(rko_glue_test
  ${CMAKE_CURRENT_LIST_DIR}/test/boardtest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/i2c_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/sysmon_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/phy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/eeprom_cmds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/lie_cmds_test.cpp
)
