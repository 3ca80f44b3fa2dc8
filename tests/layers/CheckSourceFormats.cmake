# Fails when a file under velmo/ other than the reader registry's own tests a source file's
# extension or names a source format's extension: a call of QFileInfo's suffix functions, a glob
# ("*.wav"), or a text that is or ends in a sound format's extension (".wma", "x.flac", "aiff").
# Which reader reads a source, and by which names scans and the open dialog find it, is the
# registry's to say (velmo/engine/SourceReaders), so a format is added there once.
#
# One exception, by design: ".mp3" is the extension of what a run writes, not of a source. It is
# named once, where destination names are made (velmo/run/DestinationPath.h, kMp3Extension);
# everything else uses that constant.
#
# Run as: cmake -DSOURCE_DIR=<tree> -P CheckSourceFormats.cmake
cmake_minimum_required(VERSION 3.16)
set(registry_files velmo/engine/SourceReaders.h velmo/engine/SourceReaders.cpp)
set(mp3_naming_file velmo/run/DestinationPath.h)

# Extensions of sound formats, the ones libsndfile, FFmpeg and the WMA reader read.
set(formats "wav|wave|wma|asf|aif|aiff|aifc|au|snd|raw|paf|svx|iff|nist|sph|voc|w64|mat|mat4|mat5|pvf|xi|htk|sds|avr|wavex|sd2|flac|caf|wve|ogg|oga|opus|rf64|mpc|mp1|mp2|mp3|m4a|aac|ape|wv|cue")
set(rules
  "[.>]suffix\\(|completesuffix\\(|bundlesuffix\\("         # QFileInfo's extension of a name
  "\"[^\"]*\\*\\.[^\"]*\""                                    # a glob: "*.wav", "WAV files (*.wav)"
  "\"[^\"]*\\.(${formats})([^a-z0-9\"][^\"]*)?\""             # ".wma", "x.flac", "(*.aiff)"
  "\"(${formats})\"")                                        # "wav", as an extension is stored

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/velmo/*.h ${SOURCE_DIR}/velmo/*.cpp)
set(faults 0)
foreach(file IN LISTS files)
  if(file IN_LIST registry_files)
    continue()
  endif()
  # One list item per line: the code's own semicolons and brackets must not split or join items.
  file(READ ${SOURCE_DIR}/${file} text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Comments say what a path may look like ("/music/p.wav"); only code counts.
    string(REGEX REPLACE "^[ \t]*//.*$|[ \t]//.*$" "" code "${line}")
    string(TOLOWER "${code}" code)
    if(file STREQUAL mp3_naming_file)
      string(REPLACE "\".mp3\"" "" code "${code}")
    endif()
    foreach(rule IN LISTS rules)
      if(code MATCHES "${rule}")
        string(REPLACE "<semicolon>" ";" line "${line}")
        string(REPLACE "<open>" "[" line "${line}")
        string(REPLACE "<close>" "]" line "${line}")
        message(SEND_ERROR "${file}:${number}: names or tests a source format's extension; ask the "
                           "reader registry (velmo/engine/SourceReaders.h): ${line}")
        math(EXPR faults "${faults} + 1")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} line(s) outside the reader registry name a source format")
endif()
message(STATUS "only the reader registry names source formats in ${SOURCE_DIR}/velmo")
