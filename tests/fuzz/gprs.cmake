# libFuzzer target of the WAP/GPRS library's readers: build-fuzz/fuzz/fuzz_gprs_texts
zelmo_fuzzer(fuzz_gprs_texts SOURCES ${CMAKE_CURRENT_LIST_DIR}/gprs_texts_fuzz.cpp
             LIBS vovude_core)
