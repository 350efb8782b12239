# The modem-sharing library: borrowing a modem from a real gateway simulator in the test's data
# root, the PDP context of an APN against the modem simulator on a pseudo-terminal, and the SMSC
# page's modem test borrowing the modem through libvovude.so bound from the program directory.
zelmo_test(libs_vovude_apn_context SOURCES ${CMAKE_CURRENT_LIST_DIR}/vovude_apn_context.cpp
           LIBS vovude_core zelmo_modemsim zelmo_platform PROPERTIES RUN_SERIAL TRUE)
target_compile_definitions(libs_vovude_apn_context
                           PRIVATE ZELMO_MODEM_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/modem/data")
