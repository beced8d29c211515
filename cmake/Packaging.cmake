# The Linux package (.deb) made by CPack from a build folder:
#
#   ./scripts/package.sh            (builds Release and runs cpack; see README)
#
# It holds vellamir (the interface is embedded in it), vellamir-cli with
# their manual pages, the desktop entry, the AppStream metainfo, the icon in the hicolor sizes, the
# update install helper with its polkit action, and the Debian copyright
# and changelog. The test bridge is never installed. Dependencies come from
# the shared libraries the programs use (dpkg-shlibdeps), plus pkexec for
# updates.
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
set(app_id de.corvatek.vellamir)

install(FILES ${packaging_dir}/${app_id}.desktop DESTINATION share/applications)
install(FILES ${packaging_dir}/${app_id}.metainfo.xml DESTINATION share/metainfo)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${packaging_dir}/icons/${app_id}-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${app_id}.png)
endforeach()
install(FILES ${packaging_dir}/icons/${app_id}.svg DESTINATION share/icons/hicolor/scalable/apps)
install(PROGRAMS ${packaging_dir}/install-update DESTINATION libexec/vellamir)
install(FILES ${packaging_dir}/${app_id}.install-update.policy DESTINATION share/polkit-1/actions)

# Debian wants the changelog and manual pages compressed to the maximum,
# without a time stamp.
find_program(GZIP_PROGRAM gzip REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
function(vellamir_gzip source output)
  execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
vellamir_gzip(${packaging_dir}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${packaging_dir}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/vellamir)
# The manual pages come from the source of `vellamir-cli help`
# (src/cli/manual), written by vellamir-manual at build time.
set(manual_pages)
foreach(page vellamir vellamir-cli)
  set(man ${CMAKE_BINARY_DIR}/packaging/man/${page}.1)
  add_custom_command(OUTPUT ${man} ${man}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/man
    COMMAND vellamir-manual ${page} ${man}
    COMMAND ${GZIP_PROGRAM} -9 -n -f -k ${man}
    DEPENDS vellamir-manual
    COMMENT "Writing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND manual_pages ${man} ${man}.gz)
  install(FILES ${man}.gz DESTINATION share/man/man1)
endforeach()
add_custom_target(vellamir_manual_pages ALL DEPENDS ${manual_pages})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellamir)
set(CPACK_PACKAGE_VENDOR Corvatek)
set(CPACK_PACKAGE_CONTACT "Corvatek <vellamir@corvatek.de>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://corvatek.de)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mirror the non-regenerable parts of Unity projects")
set(CPACK_PACKAGE_DESCRIPTION "Vellamir keeps a copy of the parts of a Unity project that are the work
itself: Assets, Packages, ProjectSettings and the files at the root. The
folders Unity, the IDE or version control rebuild (Library, Temp, Logs and
others) are never read, written or deleted. Every change is listed for
review before a sync starts; the sync uses several threads, writes through
temporary files and never follows links.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${VELLAMIR_PACKAGE_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vellamir_0.1.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pkexec | policykit-1")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# Only what the install rules name; the build tree's tests stay out.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# Makes the package from this build folder and checks its files,
# dependencies, desktop entry, metainfo, manual pages and lintian's verdict.
if(VELLAMIR_BUILD_TESTS)
  add_test(NAME vellamir_package
           COMMAND ${packaging_dir}/check-package.sh ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/package-check)
  set_tests_properties(vellamir_package PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
endif()

# The install helper's checks, with a stand-in apt-get.
if(VELLAMIR_BUILD_TESTS)
  add_test(NAME vellamir_install_update_helper
           COMMAND ${packaging_dir}/install-update-test.sh ${packaging_dir}/install-update)
  set_tests_properties(vellamir_install_update_helper PROPERTIES TIMEOUT 120)
endif()
