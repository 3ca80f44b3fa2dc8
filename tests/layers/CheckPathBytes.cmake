# Fails when code under velmo/ takes a path through Qt's file-name codec, which replaces the bytes of
# a name that are not UTF-8: QFile::encodeName and decodeName, Qt's folder listings, the
# application's own copy of the arguments, or the unattended list read as text. Paths go by their
# bytes (velmo/diagnostics/PathBytes.h: PathBytes, PathFromBytes; PathFiles.h for what Qt's file
# classes did).
#
# Run as: cmake -DSOURCE_DIR=<tree> -P CheckPathBytes.cmake
cmake_minimum_required(VERSION 3.16)
set(rules
  "QFile::(encode|decode)Name\\("
  "QDirIterator|[.>]entry(Info)?List\\("
  "QCoreApplication::arguments\\(\\)"
  "qEnvironmentVariable\\(\"VELMO_AUTOENCODE_FILES\"")

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/velmo/*.h ${SOURCE_DIR}/velmo/*.cpp)
set(faults 0)
foreach(file IN LISTS files)
  file(STRINGS ${SOURCE_DIR}/${file} lines)
  foreach(line IN LISTS lines)
    # Comments may name what is not done; only code counts.
    string(REGEX REPLACE "^[ \t]*//.*$|[ \t]//.*$" "" code "${line}")
    foreach(rule IN LISTS rules)
      if(code MATCHES "${rule}")
        message(SEND_ERROR "${file}: takes a path through Qt's file-name codec; use its bytes "
                           "(velmo/diagnostics/PathBytes.h): ${line}")
        math(EXPR faults "${faults} + 1")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} line(s) under velmo/ lose the bytes of a name")
endif()
message(STATUS "every path under ${SOURCE_DIR}/velmo goes by its bytes")
