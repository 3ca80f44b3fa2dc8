# bench_wma: a whole WMA decode through libvindra.so, bound by name as the program binds it, for bench/wma.
add_executable(bench_wma ${CMAKE_CURRENT_LIST_DIR}/wma_bench.cpp)
target_include_directories(bench_wma PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_wma PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(bench_wma vindra)
