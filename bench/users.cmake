# The support library's user file: reads by index and by typed prefix on 100,000 users.
zelmo_benchmark(bench_users SOURCES ${CMAKE_CURRENT_LIST_DIR}/users_bench.cpp LIBS zozeziv)
# Two processes charging one credit file: the longest wait and the spread of the updates.
zelmo_benchmark(bench_credits SOURCES ${CMAKE_CURRENT_LIST_DIR}/credits_bench.cpp LIBS zelmo_users)
