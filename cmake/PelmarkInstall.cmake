# Where an installed Pelmark puts its files (GNU layout, so --prefix and
# DESTDIR work as anywhere), and the Debian package built from them.

include(GNUInstallDirs)

set(PELMARK_DESKTOP_ID "org.example.pelmark")
set(PELMARK_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/pelmark")

install(TARGETS pelmark pelmark-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The marker that tells an installed program from one run where it was
# built: its report then goes to the user's data folder, never beside it.
file(RELATIVE_PATH PELMARK_BIN_TO_DATA "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}")
set(PELMARK_INSTALLED_MARKER "${PELMARK_BIN_TO_DATA}/pelmark/installed")
file(WRITE ${CMAKE_BINARY_DIR}/installed
  "This Pelmark was installed: it keeps REPORT.TXT in $XDG_DATA_HOME/pelmark/.\n")
install(FILES ${CMAKE_BINARY_DIR}/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/pelmark)

install(FILES data/${PELMARK_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${PELMARK_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES data/icons/hicolor/${size}x${size}/apps/pelmark.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES data/icons/pelmark.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Shell completion of pelmark-check, where bash-completion and zsh look.
install(FILES data/completion/pelmark-check.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME pelmark-check)
install(FILES data/completion/_pelmark-check DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# Manual pages: kept in UTF-8, installed as ASCII (preconv) and compressed
# the way Debian wants them; cmake/man-page.sh tells how.
find_program(PELMARK_PRECONV preconv REQUIRED)
find_program(PELMARK_GZIP gzip REQUIRED)
set(PELMARK_MAN_PAGES)
foreach(page pelmark pelmark-check)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env PRECONV=${PELMARK_PRECONV} GZIP_PROGRAM=${PELMARK_GZIP}
            sh ${CMAKE_SOURCE_DIR}/cmake/man-page.sh ${CMAKE_SOURCE_DIR}/man/ascii-fallback.tmac
            ${CMAKE_SOURCE_DIR}/man/${page}.1 ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}.1 ${CMAKE_SOURCE_DIR}/man/ascii-fallback.tmac
            ${CMAKE_SOURCE_DIR}/cmake/man-page.sh
    COMMENT "Manual page ${page}(1)"
    VERBATIM)
  list(APPEND PELMARK_MAN_PAGES ${out})
endforeach()
add_custom_target(pelmark_man_pages ALL DEPENDS ${PELMARK_MAN_PAGES})
install(FILES ${PELMARK_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Documents: the README, the package's copyright and changelog, and the
# example units for a nightly pelmark-check.
set(PELMARK_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${PELMARK_CHANGELOG}
  COMMAND sh -c "'${PELMARK_GZIP}' -9n -c '${CMAKE_SOURCE_DIR}/packaging/changelog' > '${PELMARK_CHANGELOG}'"
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(pelmark_changelog ALL DEPENDS ${PELMARK_CHANGELOG})
install(FILES README.md packaging/copyright ${PELMARK_CHANGELOG} docs/main-window.png DESTINATION ${PELMARK_DOCDIR})
install(FILES data/systemd/pelmark-check.service data/systemd/pelmark-check.timer data/systemd/README.systemd
  DESTINATION ${PELMARK_DOCDIR}/examples)

# The Debian package (scripts/package.sh). Runtime libraries come from
# dpkg-shlibdeps; Qt's display plugins and its Russian texts are only
# recommended by the libraries, and the window needs both.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The project has no published address yet; ".invalid" says so (RFC 2606)
# rather than naming someone else's domain. Whoever builds the package can
# stand as its maintainer, the way dch(1) takes them: DEBFULLNAME, DEBEMAIL.
set(PELMARK_MAINTAINER "Pelmark developers <unpublished@pelmark.invalid>")
if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(PELMARK_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(CPACK_PACKAGE_CONTACT "${PELMARK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and repair dBASE tables with a wrong record count")
# CPack puts the summary first and indents every line of this itself; an
# empty line becomes the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pelmark finds dBASE-family tables (.dbf) whose header record count no
longer matches the records the file holds, as a power failure or a crash
in the middle of a write leaves them, shows both counts and, on the user's
Yes, keeps a backup beside the table, rewrites the count and clears the
table flags byte. A journal window lists the backups and restores a table
from its backup. The interface is in Russian.

pelmark-check is the same check for terminals and cron, with JSON output;
it also names the index files to rebuild and memo files whose next free
block would overwrite memos.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
