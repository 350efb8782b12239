# libFuzzer targets of the remaining external inputs: the event log, the IP modem's telnet stream,
# modem replies, the command line, the gateway simulator's scenario files, counter and quota
# files, the TLS library's certificate text, systemctl output and the local supervisor's records.
zelmo_fuzzer(fuzz_event_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_log_fuzz.cpp LIBS zelmo_platform)
zelmo_fuzzer(fuzz_telnet_stream SOURCES ${CMAKE_CURRENT_LIST_DIR}/telnet_stream_fuzz.cpp
             LIBS zelmo_modem)
zelmo_fuzzer(fuzz_modem_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/modem_reply_fuzz.cpp
             LIBS zelmo_modem)
zelmo_fuzzer(fuzz_command_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_line_fuzz.cpp
             LIBS zelmo_app)
zelmo_fuzzer(fuzz_scenario SOURCES ${CMAKE_CURRENT_LIST_DIR}/scenario_fuzz.cpp
             LIBS zelmo_gatewaysim)
zelmo_fuzzer(fuzz_counter_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/counter_file_fuzz.cpp
             LIBS zelmo_monitor zelmo_users)
find_package(OpenSSL 3 REQUIRED)
zelmo_fuzzer(fuzz_cert_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/cert_text_fuzz.cpp
             ${CMAKE_SOURCE_DIR}/libs/deveri/cert_text.cpp LIBS OpenSSL::Crypto)
zelmo_fuzzer(fuzz_service_output SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_output_fuzz.cpp
             LIBS zelmo_platform)
