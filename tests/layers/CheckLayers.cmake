# Fails when a file under velmo/ includes a header of a folder above its own, or of another folder
# of its own layer. Run as: cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake
# Layers from the bottom up (folders of one layer separated by commas); a folder may include its
# own headers and those of lower layers.
set(position 0)
set(layers
  "velmo/diagnostics"
  "velmo/engine,velmo/tags"
  "velmo/wma"
  "velmo/engine/thread,velmo/options/store"
  "velmo/run"
  "velmo/diagnostics/gui,velmo/options,velmo/translation"
  "velmo/app")
foreach(layer IN LISTS layers)
  string(REPLACE "," ";" members "${layer}")
  foreach(member IN LISTS members)
    set(rank_${member} ${position})
  endforeach()
  math(EXPR position "${position} + 1")
endforeach()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/velmo/*.h ${SOURCE_DIR}/velmo/*.cpp)
set(faults 0)
foreach(file IN LISTS files)
  get_filename_component(folder ${file} DIRECTORY)
  if(NOT DEFINED rank_${folder})
    message(SEND_ERROR "${file}: its folder ${folder} has no layer")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"velmo/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"(velmo/.*)/[^/]*\".*$" "\\1" target "${line}")
    if(target STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED rank_${target})
      message(SEND_ERROR "${file}: includes from ${target}, which has no layer")
      math(EXPR faults "${faults} + 1")
    elseif(NOT rank_${target} LESS rank_${folder})
      message(SEND_ERROR "${file}: ${folder} may not include from ${target} (same layer or above)")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) run against the layers")
endif()
message(STATUS "layers hold for ${SOURCE_DIR}/velmo")
