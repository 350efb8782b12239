# The kill test: writers of ZIZOD.INI killed at random instants, and what they leave behind.
add_executable(ini_kill_writer ${CMAKE_CURRENT_LIST_DIR}/ini_kill_writer.cpp)
target_link_libraries(ini_kill_writer PRIVATE zelmo_platform)
set_target_properties(ini_kill_writer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
zelmo_test(platform_kill_writers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/kill_writers.cpp
           LIBS zelmo_platform PROPERTIES RUN_SERIAL TRUE)
add_dependencies(platform_kill_writers_test ini_kill_writer)
target_compile_definitions(platform_kill_writers_test PRIVATE
                           KILL_WRITER="$<TARGET_FILE:ini_kill_writer>")
