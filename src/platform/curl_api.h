#pragma once
// libcurl's functions as the HTTP client uses them, bound when the first request needs them
// (see shared_library.h). The library's own header gives the types, so a mismatch fails to build.
#include <curl/curl.h>

namespace plat {

#define KORDAVEA_CURL_FUNCTIONS(X) \
    X(global_init)                 \
    X(version_info)                \
    X(easy_init)                   \
    X(easy_setopt)                 \
    X(easy_getinfo)                \
    X(easy_strerror)               \
    X(easy_cleanup)                \
    X(multi_init)                  \
    X(multi_add_handle)            \
    X(multi_remove_handle)         \
    X(multi_perform)               \
    X(multi_info_read)             \
    X(multi_strerror)              \
    X(multi_cleanup)               \
    X(slist_append)                \
    X(slist_free_all)

// Members drop the "curl_" prefix: curl's header defines some names as type-checking macros.
struct CurlApi {
#define KORDAVEA_CURL_MEMBER(f) decltype(&::curl_##f) f = nullptr;
    KORDAVEA_CURL_FUNCTIONS(KORDAVEA_CURL_MEMBER)
#undef KORDAVEA_CURL_MEMBER
};

// The bound library, loaded on the first call (from any thread); nullptr when it cannot be loaded,
// which is logged once.
const CurlApi* Curl();

}  // namespace plat
