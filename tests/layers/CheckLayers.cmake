# Fails when a file under velmo/ includes a header of a folder above its own, or of another folder
# of its own layer, or when a file of a Qt-Core-only module includes a Qt header that is not Qt
# Core's. Run as: cmake -DSOURCE_DIR=<tree> -DQT_CORE_HEADERS=<QtCore include folder> -P CheckLayers.cmake
# Layers from the bottom up (modules of one layer separated by commas); a file may include headers
# of its own module and of lower layers. A folder below a module's folder belongs to that module
# (velmo/app/joblist is velmo/app), unless it is a module of its own (velmo/options/store).
cmake_minimum_required(VERSION 3.16)
set(position 0)
set(layers
  "velmo/diagnostics"
  "velmo/engine,velmo/tags"
  "velmo/wma,velmo/options/store"
  "velmo/run"
  "velmo/app/core,velmo/diagnostics/gui,velmo/options,velmo/translation,velmo/tags/coverscale"
  "velmo/app")
# The modules that need Qt Core only: nothing in them may reach a widget, a window or a painter.
set(qt_core_only velmo/diagnostics velmo/engine velmo/tags velmo/wma velmo/options/store velmo/run
                 velmo/app/core)
foreach(layer IN LISTS layers)
  string(REPLACE "," ";" members "${layer}")
  foreach(member IN LISTS members)
    set(rank_${member} ${position})
  endforeach()
  math(EXPR position "${position} + 1")
endforeach()

# The module a folder belongs to: the longest module path it lies in; empty when none.
function(module_of folder result)
  set(found "")
  set(path ${folder})
  while(path)
    if(DEFINED rank_${path})
      set(found ${path})
      break()
    endif()
    get_filename_component(path ${path} DIRECTORY)
  endwhile()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/velmo/*.h ${SOURCE_DIR}/velmo/*.cpp)
set(faults 0)
foreach(file IN LISTS files)
  get_filename_component(directory ${file} DIRECTORY)
  module_of(${directory} folder)
  if(folder STREQUAL "")
    message(SEND_ERROR "${file}: its folder ${directory} has no layer")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  if(folder IN_LIST qt_core_only)
    file(STRINGS ${SOURCE_DIR}/${file} qt_includes REGEX "^#include <Q")
    foreach(line IN LISTS qt_includes)
      string(REGEX REPLACE "^#include <([^>]*)>.*$" "\\1" header "${line}")
      if(NOT EXISTS ${QT_CORE_HEADERS}/${header})
        message(SEND_ERROR "${file}: ${folder} needs Qt Core only, but includes <${header}>")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"velmo/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"(velmo/.*)/[^/]*\".*$" "\\1" included "${line}")
    module_of(${included} target)
    if(target STREQUAL folder)
      continue()
    endif()
    if(target STREQUAL "")
      message(SEND_ERROR "${file}: includes from ${included}, which has no layer")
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
