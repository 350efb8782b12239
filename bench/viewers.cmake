# The message viewers' benchmark: build/bench/bench_viewers (scans beside cat, sorting, a column
# click, the memory of 100,000 rows; prints each ratio against its goal).
zelmo_benchmark(bench_viewers SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewers_bench.cpp
                LIBS zelmo_viewer_dialogs zelmo_viewers zelmo_monitor zelmo_qt zozeziv)
