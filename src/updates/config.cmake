# The self-updater's built-in configuration and platform values. A release
# build sets both cache values, e.g.
#   -DWENDLE_UPDATE_ENDPOINT="https://HOST/api/update/ACCOUNT/Wendle/{{target}}/{{current_version}}"
#   -DWENDLE_UPDATE_PUBKEY="$(base64 -w0 release-minisign.pub)"

# A host under .invalid never resolves, so a build that sets no real server
# fails its update check quietly instead of asking a stranger.
set(WENDLE_DEV_UPDATE_ENDPOINT
    "https://updates.wendle.invalid/api/update/wendle/Wendle/{{target}}/{{current_version}}")
set(WENDLE_UPDATE_ENDPOINT "${WENDLE_DEV_UPDATE_ENDPOINT}"
    CACHE STRING "Update endpoint templates (a CMake list), asked in order")
# Development key: its secret half is tests/updates/fixtures/dev-minisign.key
# and signs nothing but test packages.
set(WENDLE_DEV_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjk0QUE1QUI2Q0U2NEE1MApSV1JRU3Vac3E2VkthYlQyaS9VTlMyb0JTNDVwNEpBTXBnZjE0WVJJWlJmZ0ExSmpaT01ndjhzbAo=")
set(WENDLE_UPDATE_PUBKEY "${WENDLE_DEV_UPDATE_PUBKEY}"
    CACHE STRING "Base64 of the minisign public key text that release packages are checked against")

# A real server with the development key would install anything signed with
# the key that sits in this repository.
if(NOT WENDLE_UPDATE_ENDPOINT STREQUAL WENDLE_DEV_UPDATE_ENDPOINT
   AND WENDLE_UPDATE_PUBKEY STREQUAL WENDLE_DEV_UPDATE_PUBKEY)
  message(FATAL_ERROR "WENDLE_UPDATE_ENDPOINT names an update server, but WENDLE_UPDATE_PUBKEY is still the "
                      "development key, whose secret half is in this repository. Set the release key.")
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND WENDLE_UPDATE_PUBKEY STREQUAL WENDLE_DEV_UPDATE_PUBKEY)
  message(WARNING "WENDLE_UPDATE_PUBKEY is the development key: packages signed with the test "
                  "fixtures' secret key would install. Set the release key for a Release build.")
endif()

# Platform values the updater puts into endpoint URLs and manifest keys.
if(APPLE)
  set(WENDLE_UPDATE_TARGET "darwin")
  set(WENDLE_UPDATE_ARCH "aarch64")
  set(WENDLE_UPDATE_BUNDLE_KIND "app")
  set(_wendle_updates_os macos)
else()
  set(WENDLE_UPDATE_TARGET "linux")
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" WENDLE_UPDATE_ARCH)
  if(WENDLE_UPDATE_ARCH STREQUAL "amd64")
    set(WENDLE_UPDATE_ARCH "x86_64")
  elseif(WENDLE_UPDATE_ARCH STREQUAL "arm64")
    set(WENDLE_UPDATE_ARCH "aarch64")
  endif()
  # The program folder itself is what an update replaces.
  set(WENDLE_UPDATE_BUNDLE_KIND "dir")
  set(_wendle_updates_os linux)
endif()

list(JOIN WENDLE_UPDATE_ENDPOINT "\n" WENDLE_UPDATE_ENDPOINTS_TEXT)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.h.in
               ${CMAKE_BINARY_DIR}/generated/updates/build_config.h @ONLY)
target_include_directories(wendle_core PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_sources(wendle_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/os/os_${_wendle_updates_os}.cpp)

# The updater's tests reach its inner headers; the target exists only once
# tests/ has been read, hence the deferred call.
function(_wendle_updates_tests_setup)
  if(TARGET updates_tests)
    target_include_directories(updates_tests PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(updates_tests PRIVATE LibArchive::LibArchive PkgConfig::SODIUM)
    target_compile_definitions(updates_tests PRIVATE
      WENDLE_UPDATES_TEST_DIR="${CMAKE_SOURCE_DIR}/tests/updates")
    if(TARGET wendle-devserver)
      target_compile_definitions(updates_tests PRIVATE WENDLE_DEVSERVER="$<TARGET_FILE:wendle-devserver>")
      add_dependencies(updates_tests wendle-devserver)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _wendle_updates_tests_setup)
