# The support library's user file on 100,000 users: reads by index and by typed prefix, a change in
# place, adding and deleting beside a copy with fsync.
zelmo_benchmark(bench_users SOURCES ${CMAKE_CURRENT_LIST_DIR}/users_bench.cpp LIBS zozeziv)
# Two processes charging one credit file: the longest wait and the spread of the updates.
zelmo_benchmark(bench_credits SOURCES ${CMAKE_CURRENT_LIST_DIR}/credits_bench.cpp LIBS zelmo_users)
# The SMS Users page with 100,000 users on real widgets: first showing, a screenful, a typed jump.
zelmo_benchmark(bench_users_page SOURCES ${CMAKE_CURRENT_LIST_DIR}/users_page_bench.cpp
                LIBS zelmo_app zelmo_qt)
