# The WAP/GPRS library: its network connections against a stub nmcli.
zelmo_test(libs_vovude
           SOURCES ${CMAKE_CURRENT_LIST_DIR}/vovude_connections.cpp
           LIBS vovude_core zelmo_modemsim zozeziv zelmo_platform
           PROPERTIES RUN_SERIAL TRUE)
