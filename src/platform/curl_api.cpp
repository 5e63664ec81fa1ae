/*
 * Loads the shared libcurl once per process and fills one static table of function pointers that
 * later calls share; a single missing function turns the whole result into nullptr.
 */
#include "platform/curl_api.h"

#include <mutex>
#include <string>

#include "platform/log.h"
#include "platform/shared_library.h"

namespace plat {

const CurlApi* Curl() {
    static CurlApi api;
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        static SharedLibrary lib;
        std::string error;
        ok = lib.Open({"libcurl.so.4", "libcurl.so"}, error);
// Once ok is false, && skips the remaining lookups, so error still describes the first failure.
#define KORDAVEA_CURL_BIND(f) ok = ok && lib.Find(api.f, "curl_" #f, error);
        KORDAVEA_CURL_FUNCTIONS(KORDAVEA_CURL_BIND)
#undef KORDAVEA_CURL_BIND
        if (!ok) log::Error("Нет библиотеки libcurl, запросы HTTPS не работают: " + error);
    });
    return ok ? &api : nullptr;
}

}  // namespace plat
