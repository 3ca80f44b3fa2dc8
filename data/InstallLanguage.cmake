# Install step: the language file of the installing user's locale becomes language.xml in the
# installation folder. The locale is the first of LC_ALL, LC_MESSAGES and LANG that is set;
# VELMO_LANGUAGE (a code such as "fr", or "en") overrides it. English needs no file.
# Expects VELMO_LANGUAGE_FILES_DIR and VELMO_LANGUAGE_DESTINATION (relative to the prefix).

set(locale "$ENV{VELMO_LANGUAGE}")
if(locale STREQUAL "")
  foreach(variable LC_ALL LC_MESSAGES LANG)
    if(NOT "$ENV{${variable}}" STREQUAL "")
      set(locale "$ENV{${variable}}")
      break()
    endif()
  endforeach()
endif()

# "fr_FR.UTF-8", "de_DE@euro", "fr" -> the language part.
string(REGEX MATCH "^[A-Za-z]+" language "${locale}")
string(TOLOWER "${language}" language)

set(file "${VELMO_LANGUAGE_FILES_DIR}/${language}.xml")
if(language STREQUAL "" OR language STREQUAL "c" OR language STREQUAL "posix" OR language STREQUAL "en")
  message(STATUS "Language file: none, the interface stays in English")
elseif(NOT EXISTS "${file}")
  message(STATUS "Language file: none for \"${locale}\", the interface stays in English")
else()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${VELMO_LANGUAGE_DESTINATION}" TYPE FILE
       RENAME language.xml FILES "${file}")
endif()
