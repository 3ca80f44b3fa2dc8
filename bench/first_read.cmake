# bench_first_read: the LD_PRELOAD probe of bench/run's start-up figures (first_read.c).
add_library(bench_first_read MODULE ${CMAKE_CURRENT_LIST_DIR}/first_read.c)
target_link_libraries(bench_first_read PRIVATE ${CMAKE_DL_LIBS})
