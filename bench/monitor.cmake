# Benchmarks of monitor/: the outbound queue count beside find, and one Status page of reads.
zelmo_benchmark(bench_queue SOURCES ${CMAKE_CURRENT_LIST_DIR}/queue_bench.cpp LIBS zelmo_monitor)
zelmo_benchmark(bench_status_reads SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_reads_bench.cpp
                LIBS zelmo_monitor)
# The Status page's full refresh and the Event Log viewer's fills, on the offscreen platform.
zelmo_benchmark(bench_status_page SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_page_bench.cpp
                LIBS zelmo_monitor_pages zelmo_qt zozeziv)
target_compile_definitions(bench_status_page PRIVATE ZELMO_PROGRAM_DIR="${ZELMO_PROGRAM_DIR}")
add_dependencies(bench_status_page gateway_sim doruvez)
zelmo_benchmark(bench_event_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_log_bench.cpp
                LIBS zelmo_monitor_pages zelmo_qt)
