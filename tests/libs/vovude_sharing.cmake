# The modem-sharing library: borrowing a modem from a real gateway simulator in the test's data
# root, the PDP context of an APN against the modem simulator on a pseudo-terminal, and the SMSC
# page's modem test borrowing the modem through libvovude.so bound from the program directory.
zelmo_test(libs_vovude_apn_context SOURCES ${CMAKE_CURRENT_LIST_DIR}/vovude_apn_context.cpp
           LIBS vovude_core zelmo_modemsim zelmo_platform PROPERTIES RUN_SERIAL TRUE)
target_compile_definitions(libs_vovude_apn_context
                           PRIVATE ZELMO_MODEM_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/modem/data")
if(TARGET gateway_sim)
    zelmo_test(libs_vovude_sharing SOURCES ${CMAKE_CURRENT_LIST_DIR}/vovude_sharing.cpp
               LIBS vovude_core zelmo_platform zozeziv
               PROPERTIES FIXTURES_REQUIRED bystander_gateway)
    target_compile_definitions(libs_vovude_sharing
                               PRIVATE GATEWAY_SIM_EXE="$<TARGET_FILE:gateway_sim>")
    add_dependencies(libs_vovude_sharing gateway_sim)

    zelmo_test(libs_vovude_modem_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/vovude_modem_check.cpp
               LIBS zelmo_smsc zelmo_modemsim
               PROPERTIES FIXTURES_REQUIRED bystander_gateway RUN_SERIAL TRUE)
    target_compile_definitions(libs_vovude_modem_check
                               PRIVATE GATEWAY_SIM_EXE="$<TARGET_FILE:gateway_sim>"
                                       PROGRAM_DIR="${ZELMO_PROGRAM_DIR}/")
    add_dependencies(libs_vovude_modem_check gateway_sim vovude)
endif()
