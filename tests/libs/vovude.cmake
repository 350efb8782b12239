# The WAP/GPRS library: its logic (network connections against a stub nmcli, the dial against stub
# nmcli and pppd running the real connect helper on the modem simulator, the proxy check against
# loopback peers, the AT dialogue in virtual time) and its entry points bound from the program
# directory as the console binds them. The simulator answers from a thread while waits run in
# virtual time, so each test case runs alone.
zelmo_test(libs_vovude
           SOURCES ${CMAKE_CURRENT_LIST_DIR}/vovude_connections.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/vovude_dial.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/vovude_dialogue.cpp
           LIBS vovude_core zelmo_modemsim zozeziv zelmo_platform
           PROPERTIES RUN_SERIAL TRUE)
target_compile_definitions(libs_vovude PRIVATE
                           ZELMO_GPRS_CONNECT="$<TARGET_FILE:zelmo-gprs-connect>")
add_dependencies(libs_vovude zelmo-gprs-connect)

zelmo_test(libs_vovude_entry SOURCES ${CMAKE_CURRENT_LIST_DIR}/vovude_entry.cpp
           LIBS zelmo_plugins zelmo_qt zozeziv zelmo_platform)
target_compile_definitions(libs_vovude_entry PRIVATE PROGRAM_DIR="${ZELMO_PROGRAM_DIR}/")
add_dependencies(libs_vovude_entry vovude)
