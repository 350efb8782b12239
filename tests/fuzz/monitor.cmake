# libFuzzer target of the SMTP reply's final-line rule (the alerts' SMTP test):
#   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_smtp_reply
#   build-fuzz/fuzz/fuzz_smtp_reply -max_total_time=60
zelmo_fuzzer(fuzz_smtp_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/smtp_reply_fuzz.cpp
             ${CMAKE_SOURCE_DIR}/monitor/smtp_reply.cpp)
target_include_directories(fuzz_smtp_reply PRIVATE ${CMAKE_SOURCE_DIR})
