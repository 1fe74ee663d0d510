# The updater's readers: the manifest and the minisign texts.
find_package(CURL REQUIRED)
target_sources(fuzz_core PRIVATE
  ${ROOT}/src/updates/manifest.cpp ${ROOT}/src/updates/semver.cpp
  ${ROOT}/src/updates/url.cpp ${ROOT}/src/updates/minisign.cpp ${ROOT}/src/updates/errors.cpp)
target_link_libraries(fuzz_core PUBLIC CURL::libcurl)
list(APPEND FUZZ_TARGETS update_manifest minisign)
