# Assembles the Octave package tree and packs it (run at build time by the target
# octave_package; SETTINGS names the file of paths and lists written at configure time).
include(${SETTINGS})
set(name kelvora-${PROJECT_VERSION})
set(stage ${stage_parent}/${name})
file(REMOVE_RECURSE ${stage_parent})

function(copy from to)
  configure_file(${from} ${to} COPYONLY)
endfunction()

copy(${generated_dir}/octave-DESCRIPTION ${stage}/DESCRIPTION)
copy(${packaging_dir}/octave/INDEX ${stage}/INDEX)
copy(${CMAKE_SOURCE_DIR}/COPYING ${stage}/COPYING)
copy(${CMAKE_SOURCE_DIR}/mex/kelvora.m ${stage}/inst/kelvora.m)
copy(${CMAKE_SOURCE_DIR}/mex/kelvora_plot.m ${stage}/inst/kelvora_plot.m)
# Not demo.m: in a package that name would hide Octave's own demo function.
copy(${CMAKE_SOURCE_DIR}/examples/demo.m ${stage}/inst/kelvora_demo.m)
copy(${generated_dir}/octave-Makefile ${stage}/src/Makefile)
foreach(rel ${sources} ${headers})
  copy(${CMAKE_SOURCE_DIR}/${rel} ${stage}/src/${rel})
endforeach()

# Files in a fixed order with a fixed time, so that the same tree gives the same tarball.
file(GLOB_RECURSE members RELATIVE ${stage_parent} ${stage}/*)
list(SORT members)
file(REMOVE ${KELVORA_OCTAVE_PACKAGE})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar czf ${KELVORA_OCTAVE_PACKAGE} "--mtime=${KELVORA_RELEASE_DATE} 00:00:00Z"
          ${members}
  WORKING_DIRECTORY ${stage_parent}
  RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${KELVORA_OCTAVE_PACKAGE})
  message(FATAL_ERROR "could not pack ${KELVORA_OCTAVE_PACKAGE}")
endif()
