# Debian packages, made with `cpack -G DEB` in the build tree: kelvora (the program, its
# manual page and the examples) and, when the MEX is built, kelvora-octave (the Octave
# files). Library dependencies are computed by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VENDOR "The kelvora developers")
set(CPACK_PACKAGE_CONTACT "The kelvora developers <${KELVORA_SUPPORT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "psychometric function fitting with bootstrap confidence limits")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Installs with DESTDIR, so that files written by install code (the manual page) see the
# real prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET kelvora_mex)
  list(APPEND CPACK_COMPONENTS_ALL octave)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME kelvora)
# The synopsis line of both is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
    "kelvora fits psychometric functions (cumulative Gaussian, Gumbel, linear, logistic,\n"
    "Weibull) to the results of psychophysical experiments and estimates, by parametric\n"
    "bootstrap, confidence limits of the parameters, thresholds and slopes. This package\n"
    "holds the command-line program, its manual page and example jobs.")
set(CPACK_DEBIAN_OCTAVE_PACKAGE_NAME kelvora-octave)
set(CPACK_DEBIAN_OCTAVE_PACKAGE_DEPENDS "octave (>= 7)")
set(CPACK_DEBIAN_OCTAVE_PACKAGE_SECTION math)
string(CONCAT CPACK_DEBIAN_OCTAVE_DESCRIPTION
    "The kelvora engine as an Octave extension (kelvora.mex) with its help text, the\n"
    "plotting functions kelvora_plot, kelvora_plot_gof and kelvora_posterior_plot and whole\n"
    "studies with joint fits (kelvora_study, drawn by kelvora_plot_study), in\n"
    "/usr/share/kelvora/octave, linked from\n"
    "Octave's site folder so that Octave finds them when it starts.")
include(CPack)
