# Benchmarks of smsc/: the SMSC page's load and apply, one status refresh, and Modem Connection on
# an entry of 10,000 routes, each on real widgets (offscreen) and printed against its goal.
zelmo_benchmark(bench_smsc SOURCES ${CMAKE_CURRENT_LIST_DIR}/smsc_bench.cpp LIBS zelmo_smsc)
if(TARGET gateway_sim)
    add_dependencies(bench_smsc gateway_sim)
    target_compile_definitions(bench_smsc PRIVATE GATEWAY_SIM_EXE="$<TARGET_FILE:gateway_sim>")
endif()
