// Stand-in (see README.md) for <sysdir.h>.
#pragma once

extern "C" {
// Declares the lookup of a user's standard folders. The start call yields a state, each next call
// writes one path and returns the new state, and 0 means there are no more.
typedef unsigned int sysdir_search_path_enumeration_state;
typedef enum { SYSDIR_DIRECTORY_DOCUMENT = 9 } sysdir_search_path_directory_t;
typedef enum { SYSDIR_DOMAIN_MASK_USER = 1 } sysdir_search_path_domain_mask_t;
sysdir_search_path_enumeration_state sysdir_start_search_path_enumeration(sysdir_search_path_directory_t dir,
                                                                          sysdir_search_path_domain_mask_t domain);
sysdir_search_path_enumeration_state sysdir_get_next_search_path_enumeration(
    sysdir_search_path_enumeration_state state, char* path);
}
