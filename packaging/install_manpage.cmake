# Writes the manual page into DESTDIR/prefix/share/man/man1 with the paths of this prefix
# (run by cmake --install and cpack; the variables are set by the install rule).
# A relative prefix (cmake --install --prefix dir) is taken from the working folder, as for
# every other installed file.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(KELVORA_MAN_EXAMPLES "${prefix}/${KELVORA_DATA_SUBDIR}/examples")
set(KELVORA_MAN_OCTAVE "${prefix}/${KELVORA_DATA_SUBDIR}/octave")
set(KELVORA_MAN_DOC "${prefix}/${KELVORA_DOC_DIR}")
set(KELVORA_MAN_OCTAVE_SITE "${prefix}/${KELVORA_OCTAVE_SITE_DIR}")
set(KELVORA_MAN_DATE "${KELVORA_RELEASE_DATE}")
set(page "$ENV{DESTDIR}${prefix}/${KELVORA_MAN_DIR}/kelvora.1")
message(STATUS "Installing: ${page}")
configure_file("${KELVORA_MAN_TEMPLATE}" "${page}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${page}")
