# Installation and bundle settings for the program.
include(GNUInstallDirs)

set(WENDLE_ICONS_DIR ${CMAKE_SOURCE_DIR}/icons)
set(WENDLE_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# The marker that lets the updater replace the program's folder (Linux) or
# bundle (macOS) whole: it names the application and the system it was
# built for.
set(WENDLE_MARKER ${CMAKE_BINARY_DIR}/generated/wendle-program-folder)
file(WRITE ${WENDLE_MARKER}.in
     "# This folder holds Wendle and nothing else: an update replaces all of it.\n"
     "application=io.wendle.app\n"
     "system=@WENDLE_UPDATE_TARGET@-@WENDLE_UPDATE_ARCH@\n")
configure_file(${WENDLE_MARKER}.in ${WENDLE_MARKER} @ONLY)

if(APPLE)
  # Wendle.app: bundle name, identifier, version and icon; the same sources.
  set(WENDLE_ICNS ${WENDLE_ICONS_DIR}/icon.icns)
  # The marker goes to Contents/Resources (kAppMarkerFolder), in the build
  # tree's bundle as in the installed one.
  set_source_files_properties(${WENDLE_ICNS} ${WENDLE_MARKER} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  target_sources(wendle PRIVATE ${WENDLE_ICNS} ${WENDLE_MARKER})
  set_target_properties(wendle PROPERTIES
    OUTPUT_NAME Wendle
    MACOSX_BUNDLE TRUE
    MACOSX_BUNDLE_INFO_PLIST ${WENDLE_PACKAGING_DIR}/macos/Info.plist.in
    MACOSX_BUNDLE_BUNDLE_NAME Wendle
    MACOSX_BUNDLE_GUI_IDENTIFIER io.wendle.app
    MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
    MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
    MACOSX_BUNDLE_ICON_FILE icon.icns)
  install(TARGETS wendle BUNDLE DESTINATION .)
  # A bundle that runs on another Mac carries every library that is not part
  # of the system (wxWidgets, libsodium, libarchive, curl and what they pull
  # in from the package manager): they are copied into Contents/Frameworks
  # and every reference to them is rewritten to @executable_path/../
  # Frameworks. The changed files lose their signatures, so the bundle is
  # signed again ad hoc to run here; scripts/release-macos.sh signs it for
  # distribution.
  install(CODE [[
    include(BundleUtilities)
    function(gp_item_default_embedded_path_override item default_embedded_path_var)
      set(${default_embedded_path_var} "@executable_path/../Frameworks" PARENT_SCOPE)
    endfunction()
    set(app "${CMAKE_INSTALL_PREFIX}/Wendle.app")
    # The package manager installs its libraries read-only; the copies in
    # the bundle must be writable for install_name_tool to rewrite them.
    set(BU_CHMOD_BUNDLE_ITEMS ON)
    fixup_bundle("${app}" "" "")
    execute_process(COMMAND codesign --force --deep --sign - "${app}" RESULT_VARIABLE signed)
    if(NOT signed EQUAL 0)
      message(FATAL_ERROR "codesign could not sign ${app} ad hoc")
    endif()
  ]])
else()
  # The program folder: the program and everything it loads at run time,
  # with a marker that lets the updater replace the folder whole. Nothing
  # else may live there; bin/wendle is only a link into it.
  set(WENDLE_PROGRAM_FOLDER lib/wendle)
  install(TARGETS wendle RUNTIME DESTINATION ${WENDLE_PROGRAM_FOLDER})
  install(FILES ${WENDLE_MARKER} DESTINATION ${WENDLE_PROGRAM_FOLDER})
  # A relative link, so the installed tree can be moved or packaged whole.
  # An older install put the program itself at bin/wendle; the link takes
  # its place.
  install(CODE [[
    set(bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
    file(MAKE_DIRECTORY "${bin}")
    file(REMOVE "${bin}/wendle")
    file(CREATE_LINK ../lib/wendle/wendle "${bin}/wendle" SYMBOLIC)
    message(STATUS "Installing: ${bin}/wendle -> ../lib/wendle/wendle")
  ]])
  install(FILES ${WENDLE_PACKAGING_DIR}/linux/io.wendle.app.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${WENDLE_PACKAGING_DIR}/linux/io.wendle.app.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  set(WENDLE_HICOLOR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${WENDLE_ICONS_DIR}/32x32.png DESTINATION ${WENDLE_HICOLOR}/32x32/apps RENAME io.wendle.app.png)
  install(FILES ${WENDLE_ICONS_DIR}/128x128.png DESTINATION ${WENDLE_HICOLOR}/128x128/apps RENAME io.wendle.app.png)
  install(FILES ${WENDLE_ICONS_DIR}/128x128@2x.png DESTINATION ${WENDLE_HICOLOR}/256x256/apps RENAME io.wendle.app.png)
  install(FILES ${WENDLE_ICONS_DIR}/icon.svg DESTINATION ${WENDLE_HICOLOR}/scalable/apps RENAME io.wendle.app.svg)
endif()
