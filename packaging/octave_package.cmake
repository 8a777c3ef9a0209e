# The Octave package kelvora-VERSION.tar.gz (target octave_package): DESCRIPTION, INDEX,
# COPYING, src/ with the engine sources and a Makefile that compiles them with mkoctfile,
# inst/ with the help text, the plotting function and the demo. `pkg install` builds it.
# The address goes into a Makefile variable and from there through two shells: only text
# that none of them reads as code can.
if(KELVORA_SUPPORT_ADDRESS MATCHES "['\"\\\\$`#]")
  message(WARNING "The Octave package is not made: KELVORA_SUPPORT_ADDRESS contains quotes, "
                  "backslashes, $, ` or #")
  return()
endif()

set(KELVORA_OCTAVE_PACKAGE ${CMAKE_BINARY_DIR}/kelvora-${PROJECT_VERSION}.tar.gz)
set(stage_parent ${CMAKE_CURRENT_BINARY_DIR}/octave-package)

# Every engine source with the headers of its folder, as paths relative to the tree.
set(sources "")
set(headers "")
set(folders "")
foreach(src ${KELVORA_ENGINE_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  list(APPEND sources ${rel})
  get_filename_component(folder ${rel} DIRECTORY)
  list(APPEND folders ${folder})
endforeach()
# The study runner's module kelvora_study_mex: the engine once more, the embedded host, the job
# runner and the study runner (compiled without Octave's mex.h), and the gateway.
set(study_sources "")
foreach(src ${HOST_EMBEDDED_SRC} ${JOBS_SRC} ${STUDY_SRC}
            ${CMAKE_SOURCE_DIR}/mex/study/study_run.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  if(rel STREQUAL "host/embedded/terminal.cpp")
    continue()
  endif()
  list(APPEND study_sources ${rel})
  get_filename_component(folder ${rel} DIRECTORY)
  list(APPEND folders ${folder})
endforeach()
list(APPEND sources ${study_sources} mex/study/study_gateway.cpp)
# The host interface the sources include (its own mex.h in Octave's build).
list(APPEND folders host)
list(REMOVE_DUPLICATES folders)
set(header_paths "")
foreach(folder ${folders})
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  foreach(h ${found})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${h})
    list(APPEND headers ${rel})
    list(APPEND header_paths ${h})
  endforeach()
endforeach()

set(engine_sources "")
foreach(src ${KELVORA_ENGINE_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  list(APPEND engine_sources ${rel})
endforeach()
string(REPLACE ";" " \\\n          " KELVORA_PKG_SOURCES "${engine_sources}")
string(REPLACE ";" " \\\n          " KELVORA_PKG_STUDY_SOURCES "${engine_sources};${study_sources}")
configure_file(octave/Makefile.in ${CMAKE_CURRENT_BINARY_DIR}/octave-Makefile @ONLY)
configure_file(octave/DESCRIPTION.in ${CMAKE_CURRENT_BINARY_DIR}/octave-DESCRIPTION @ONLY)

set(settings ${CMAKE_CURRENT_BINARY_DIR}/octave_package_settings.cmake)
file(WRITE ${settings}.in "")
foreach(var CMAKE_SOURCE_DIR PROJECT_VERSION sources headers stage_parent
            KELVORA_OCTAVE_PACKAGE KELVORA_RELEASE_DATE)
  file(APPEND ${settings}.in "set(${var} \"${${var}}\")\n")
endforeach()
file(APPEND ${settings}.in
     "set(packaging_dir \"${CMAKE_CURRENT_SOURCE_DIR}\")\n"
     "set(generated_dir \"${CMAKE_CURRENT_BINARY_DIR}\")\n")
configure_file(${settings}.in ${settings} COPYONLY)

file(GLOB KELVORA_MEX_PRIVATE_FUNCTIONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/mex/private/*.m)
set(inputs ${KELVORA_ENGINE_SOURCES} ${HOST_EMBEDDED_SRC} ${JOBS_SRC} ${STUDY_SRC}
    ${CMAKE_SOURCE_DIR}/mex/study/study_run.cpp ${CMAKE_SOURCE_DIR}/mex/study/study_gateway.cpp
    ${header_paths}
    ${CMAKE_SOURCE_DIR}/COPYING ${CMAKE_SOURCE_DIR}/mex/kelvora.m
    ${CMAKE_SOURCE_DIR}/mex/kelvora_plot.m ${CMAKE_SOURCE_DIR}/mex/kelvora_plot_gof.m
    ${CMAKE_SOURCE_DIR}/mex/kelvora_posterior_plot.m
    ${CMAKE_SOURCE_DIR}/mex/kelvora_study.m ${CMAKE_SOURCE_DIR}/mex/kelvora_plot_study.m
    ${KELVORA_MEX_PRIVATE_FUNCTIONS}
    ${CMAKE_SOURCE_DIR}/examples/demo.m
    ${CMAKE_CURRENT_SOURCE_DIR}/octave/INDEX ${CMAKE_CURRENT_SOURCE_DIR}/make_octave_package.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/octave-Makefile ${CMAKE_CURRENT_BINARY_DIR}/octave-DESCRIPTION
    ${settings})
add_custom_command(
  OUTPUT ${KELVORA_OCTAVE_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -DSETTINGS=${settings}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/make_octave_package.cmake
  DEPENDS ${inputs}
  COMMENT "Octave package kelvora-${PROJECT_VERSION}.tar.gz"
  VERBATIM)
add_custom_target(octave_package ALL DEPENDS ${KELVORA_OCTAVE_PACKAGE})
