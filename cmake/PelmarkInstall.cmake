# Where an installed Pelmark puts its files (GNU layout, so --prefix and
# DESTDIR work as anywhere), and the Debian package built from them.

include(GNUInstallDirs)

set(PELMARK_DESKTOP_ID "org.example.pelmark")
set(PELMARK_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/pelmark")

# Two packages from one source, as Debian builds a program with a terminal
# twin: pelmark-check (component "check": the terminal program, its manual
# page, completion, systemd units, and what both programs need) for a
# server without a desktop, and pelmark (component "window") for the
# desktop, which depends on it.
set(PELMARK_CHECK_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/pelmark-check")

install(TARGETS pelmark-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT check)
install(TARGETS pelmark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)

# The marker that tells an installed program from one run where it was
# built: its report then goes to the user's data folder, never beside it.
file(RELATIVE_PATH PELMARK_BIN_TO_DATA "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}")
set(PELMARK_INSTALLED_MARKER "${PELMARK_BIN_TO_DATA}/pelmark/installed")
file(WRITE ${CMAKE_BINARY_DIR}/installed
  "This Pelmark was installed: it keeps REPORT.TXT in $XDG_DATA_HOME/pelmark/.\n")
install(FILES ${CMAKE_BINARY_DIR}/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/pelmark COMPONENT check)

install(FILES data/${PELMARK_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
install(FILES data/${PELMARK_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
foreach(size 16 32 48 64 128 256)
  install(FILES data/icons/hicolor/${size}x${size}/apps/pelmark.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT window)
endforeach()
install(FILES data/icons/pelmark.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)

# Shell completion of pelmark-check, where bash-completion and zsh look.
install(FILES data/completion/pelmark-check.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME pelmark-check COMPONENT check)
install(FILES data/completion/_pelmark-check DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
  COMPONENT check)

# The nightly check's units, installed disabled: the timer is enabled one
# folder at a time. /usr/lib/systemd/system is where systemd looks for a
# package's units (on Debian 12 /lib is the same folder).
set(PELMARK_UNIT_DESTINATION "lib/systemd/system")
install(FILES data/systemd/pelmark-check@.service data/systemd/pelmark-check@.timer
  data/systemd/pelmark-check-mail@.service DESTINATION ${PELMARK_UNIT_DESTINATION} COMPONENT check)
# The script that composes the mail of a failed run; the mail unit names it
# by this path.
install(PROGRAMS data/systemd/mail-failed-run DESTINATION libexec/pelmark-check COMPONENT check)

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
install(FILES ${CMAKE_BINARY_DIR}/man/pelmark-check.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT check)
install(FILES ${CMAKE_BINARY_DIR}/man/pelmark.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT window)

# Documents: each package has its copyright and changelog; the window's the
# user's README (not this tree's, which is for building) and its picture.
# How to run pelmark-check under systemd and the alerting rules for its
# metrics are what an administrator sets it up with, so they stay where
# minimal and container installs, which drop /usr/share/doc, still have
# them; the documentation folder links to them.
set(PELMARK_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${PELMARK_CHANGELOG}
  COMMAND sh -c "'${PELMARK_GZIP}' -9n -c '${CMAKE_SOURCE_DIR}/packaging/changelog' > '${PELMARK_CHANGELOG}'"
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(pelmark_changelog ALL DEPENDS ${PELMARK_CHANGELOG})
install(FILES docs/README.user.md DESTINATION ${PELMARK_DOCDIR} RENAME README.md COMPONENT window)
install(FILES packaging/copyright ${PELMARK_CHANGELOG} docs/main-window.png DESTINATION ${PELMARK_DOCDIR}
  COMPONENT window)
install(FILES packaging/copyright ${PELMARK_CHANGELOG} DESTINATION ${PELMARK_CHECK_DOCDIR} COMPONENT check)
set(PELMARK_CHECK_SETUP_FILES data/systemd/README.systemd data/prometheus/pelmark.rules.yml
  data/prometheus/pelmark-fleet.rules.yml)
install(FILES ${PELMARK_CHECK_SETUP_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/pelmark-check COMPONENT check)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/doc-links)
foreach(file ${PELMARK_CHECK_SETUP_FILES})
  get_filename_component(name ${file} NAME)
  file(CREATE_LINK ../../pelmark-check/${name} ${CMAKE_BINARY_DIR}/doc-links/${name} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/doc-links/${name} DESTINATION ${PELMARK_CHECK_DOCDIR} COMPONENT check)
endforeach()

# The Debian packages (scripts/package.sh). Runtime libraries come from
# dpkg-shlibdeps, for each package its own: pelmark-check links only the C
# and C++ libraries. Qt's display plugins and its Russian texts are only
# recommended by Qt's libraries, and the window needs both.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL check window)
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
set(CPACK_DEBIAN_PACKAGE_SOURCE pelmark)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# CPack puts the first line as the summary and indents every other line
# itself; an empty line becomes the paragraph mark.
set(CPACK_DEBIAN_CHECK_PACKAGE_NAME pelmark-check)
set(CPACK_DEBIAN_CHECK_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_CHECK_DESCRIPTION "find and repair dBASE tables with a wrong record count (terminal)
pelmark-check finds dBASE-family tables (.dbf) whose header record count no
longer matches the records the file holds, as a power failure or a crash
in the middle of a write leaves them, and names the index files to rebuild
and the memo files whose next free block would overwrite memos. With
--repair it asks, keeps a backup beside the table and rewrites the count.

It needs no desktop: text or JSON lines, exit statuses as fsck(8) has
them, metrics for Prometheus' node exporter, and systemd units for a
nightly check of each folder. The window is in the package pelmark.")
# Files that were the single pelmark package's up to 1.7.
set(CPACK_DEBIAN_CHECK_PACKAGE_REPLACES "pelmark (<< 1.8)")
set(CPACK_DEBIAN_CHECK_PACKAGE_BREAKS "pelmark (<< 1.8)")
# The units hand their figures to the node exporter and mail a failed run
# where these are installed; without them the check runs the same.
set(CPACK_DEBIAN_CHECK_PACKAGE_SUGGESTS "prometheus-node-exporter, default-mta | mail-transport-agent")
set(CPACK_DEBIAN_CHECK_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/pelmark-check/postinst
  ${CMAKE_SOURCE_DIR}/packaging/pelmark-check/prerm
  ${CMAKE_SOURCE_DIR}/packaging/pelmark-check/postrm)

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME pelmark)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "find and repair dBASE tables with a wrong record count
Pelmark finds dBASE-family tables (.dbf) whose header record count no
longer matches the records the file holds, as a power failure or a crash
in the middle of a write leaves them, shows both counts and, on the user's
Yes, keeps a backup beside the table, rewrites the count and clears the
table flags byte. A journal window lists the backups and restores a table
from its backup. The interface is in Russian.

The same check for terminals, cron and systemd is in the package
pelmark-check, which this one depends on.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "pelmark-check (= ${PROJECT_VERSION}), qt6-qpa-plugins, qt6-translations-l10n")
include(CPack)
