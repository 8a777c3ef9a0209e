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
copy(${CMAKE_SOURCE_DIR}/mex/kelvora_plot_gof.m ${stage}/inst/kelvora_plot_gof.m)
copy(${CMAKE_SOURCE_DIR}/mex/kelvora_posterior_plot.m ${stage}/inst/kelvora_posterior_plot.m)
copy(${CMAKE_SOURCE_DIR}/mex/kelvora_study.m ${stage}/inst/kelvora_study.m)
copy(${CMAKE_SOURCE_DIR}/mex/kelvora_plot_study.m ${stage}/inst/kelvora_plot_study.m)
file(GLOB private_functions ${CMAKE_SOURCE_DIR}/mex/private/*.m)
foreach(m ${private_functions})
  get_filename_component(name ${m} NAME)
  copy(${m} ${stage}/inst/private/${name})
endforeach()
# The demo as kelvora_demo (demo.m would hide Octave's own demo function). Its help says
# what the demo does, as in examples/demo.m, and how to run it from the package instead of
# from the repository.
file(READ ${CMAKE_SOURCE_DIR}/examples/demo.m demo)
string(REGEX MATCH "^(##[^\n]*\n)+" help "${demo}")
string(LENGTH "${help}" help_length)
string(SUBSTRING "${demo}" ${help_length} -1 body)
string(FIND "${help}" "\n##\n" paragraph_end)
if(paragraph_end GREATER 0)
  string(SUBSTRING "${help}" 0 ${paragraph_end} help)
endif()
file(WRITE ${stage}/inst/kelvora_demo.m
     "${help}\n##\n## After pkg load kelvora, from any folder:\n##   kelvora_demo\n${body}")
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
