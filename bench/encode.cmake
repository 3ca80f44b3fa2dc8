# bench_encode: the encode routines as the encoder thread runs them, for bench/encode.
add_executable(bench_encode ${CMAKE_CURRENT_LIST_DIR}/encode_bench.cpp)
target_link_libraries(bench_encode PRIVATE velmo_engine velmo_tags)
