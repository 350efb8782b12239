# The UI layer's lists: 10,000 items added to list boxes and drop-down lists and read back.
zelmo_benchmark(bench_lists SOURCES ${CMAKE_CURRENT_LIST_DIR}/lists_bench.cpp LIBS zelmo_qt)
