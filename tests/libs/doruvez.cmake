# The MMSC library: its entry points bound from the program directory as the console binds them,
# running the MMSC simulator as its service; and its page on real widgets.
zelmo_test(libs_doruvez_service SOURCES ${CMAKE_CURRENT_LIST_DIR}/doruvez_service.cpp
           LIBS zelmo_app zelmo_plugins zelmo_service zozeziv zelmo_platform
           PROPERTIES FIXTURES_REQUIRED bystander_gateway)
target_compile_definitions(libs_doruvez_service PRIVATE PROGRAM_DIR="${ZELMO_PROGRAM_DIR}/")
add_dependencies(libs_doruvez_service doruvez mmsc_sim)

zelmo_test(libs_mmsc_page_ui SOURCES ${CMAKE_CURRENT_LIST_DIR}/mmsc_page_ui.cpp
           LIBS doruvez_mmsc zelmo_qt zozeziv zelmo_platform)
