# bench_scan: folder scans of the directory panel through the real main window, for bench/scan.
add_executable(bench_scan ${CMAKE_CURRENT_LIST_DIR}/scan_bench.cpp)
target_link_libraries(bench_scan PRIVATE velmo_app)
