# bench_split: a long source split into pieces encoded on threads and joined, for bench/split.
add_executable(bench_split ${CMAKE_CURRENT_LIST_DIR}/split_bench.cpp)
target_link_libraries(bench_split PRIVATE velmo_engine)
