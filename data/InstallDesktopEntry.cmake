# Install step: the desktop entry, written now so that its Exec line names the executable where
# this install puts it (the prefix of `cmake --install --prefix`, of a package, or of the build).
# Expects VELMO_DESKTOP_TEMPLATE, VELMO_DESKTOP_WORK_DIR (a folder of the build tree) and
# VELMO_DESKTOP_BINDIR (relative to the prefix).

get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(executable "${prefix}/${VELMO_DESKTOP_BINDIR}/velmo")

# Inside the Exec line's quotes, '"', '`', '$' and '\' take a backslash, and a literal '%' is
# doubled; the entry's string rules then double every backslash once more.
string(REPLACE "\\" "\\\\" quoted "${executable}")
foreach(character "\"" "`" "$")
  string(REPLACE "${character}" "\\${character}" quoted "${quoted}")
endforeach()
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(VELMO_DESKTOP_EXEC "\"${quoted}\"")

# A folder of this install's own, so that installs into several prefixes at once do not meet.
string(SHA1 work "$ENV{DESTDIR}${prefix}")
set(work "${VELMO_DESKTOP_WORK_DIR}/${work}")
configure_file("${VELMO_DESKTOP_TEMPLATE}" "${work}/velmo.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${work}/velmo.desktop")
file(REMOVE_RECURSE "${work}")
