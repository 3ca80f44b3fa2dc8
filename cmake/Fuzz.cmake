# With VELMO_FUZZ every module is built with libFuzzer's coverage instrumentation and the sanitizers,
# so the fuzz targets in tests/fuzz see the code below them; the targets themselves link libFuzzer.
if(NOT VELMO_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELMO_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
