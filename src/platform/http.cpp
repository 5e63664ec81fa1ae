/*
 * Sends HTTPS POST requests through one shared curl multi handle without blocking the caller. Post
 * sets up a transfer and returns a call object at once; the transfer advances only while Poll is
 * called repeatedly, and Poll fills in the call when curl reports the end. The shared client state
 * holds the running transfers and the optional certificate bundle, which SetCaFile changes for
 * later requests only. Shutdown ends what is still running and marks those calls as done. None of
 * this state is locked, so all calls belong on one thread.
 */
#include "platform/http.h"

// Trust: when an extra CA is given, every handle gets CURLOPT_CAINFO_BLOB holding the system
// bundle followed by that CA (curl keeps CURLOPT_CAPATH, the hashed system folder, as well).
// That keeps both trusted without temporary files and without touching OpenSSL's store from
// a callback, which would also change curl's shared CA cache.
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/curl_api.h"
#include "platform/log.h"

namespace plat {

namespace {

// Used when curl is not loaded or does not report a bundle path of its own.
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// What one running request needs. Its address and errorBuffer are handed to curl, so it lives on
// the heap and must not move while the transfer runs. It has no destructor for headers: whoever
// drops a transfer frees the list by hand.
struct Transfer {
    std::shared_ptr<HttpCall> call;
    curl_slist* headers = nullptr;
    std::string response;
    std::string statusLine;  // the last "HTTP/..." line seen
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool tooBig = false;  // the reply passed kMaxReply and was cut off
};

struct Client {
    CURLM* multi = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;
    std::string caBundle;  // system bundle + extra CA; empty: curl's defaults only
};

Client& C() {
    static Client c;
    return c;
}

// The library's functions; only called once Init has loaded it (a transfer or a multi handle exists).
const CurlApi& K() {
    return *Curl();
}

// Runs on each Post and does the work only when there is no multi handle, so a Post after Shutdown
// creates a new one. The global set-up runs once per process and its result is kept, even a
// failure.
bool Init() {
    auto& c = C();
    if (c.multi) return true;
    if (!Curl()) return false;
    static bool global = K().global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!global) return false;
    c.multi = K().multi_init();
    return c.multi != nullptr;
}

// Replies of the account service are a few hundred bytes; a server that sends more than this is
// cut off rather than allowed to fill memory.
constexpr size_t kMaxReply = 4u << 20;

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // Checked before appending, so the stored reply never exceeds the limit; exactly 4 MiB still
    // passes. tooBig lets Finish name the real cause instead of curl's general write error.
    if (t->response.size() + size * count > kMaxReply) {
        t->tooBig = true;
        return 0;  // curl ends the transfer with a write error
    }
    t->response.append(data, size * count);
    return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    // One reply can bring several status lines, for example an interim 100 before the final 200.
    // Each overwrites the one before, so the last is kept.
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        static_cast<Transfer*>(user)->statusLine = line;
    }
    // Every line must be reported as fully consumed, or curl would abort the transfer.
    return size * count;
}

std::string ReadFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    // ok tells only whether the file opened; an empty file gives ok with an empty string.
    ok = static_cast<bool>(in);
    std::stringstream s;
    if (ok) s << in.rdbuf();
    return s.str();
}

// Number of PEM certificates OpenSSL can read from text.
int CountCertificates(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return 0;
    int n = 0;
    // Stops at the first read that yields no certificate, be it the end of the text or a damaged
    // block. A file without PEM text therefore counts as 0.
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        X509_free(cert);
        ++n;
    }
    BIO_free(bio);
    return n;
}

}  // namespace

struct HttpImpl {
    // The single place where a call gets its outcome, used for failures to start, finished
    // transfers and shutdown alike. done_ is set last, after the result fields are filled.
    static void Complete(HttpCall& call, bool transportOk, long status, std::string body, std::string error) {
        call.transportOk_ = transportOk;
        call.status_ = status;
        call.body_ = std::move(body);
        call.error_ = std::move(error);
        call.done_ = true;
    }

    static void Finish(CURL* easy, Transfer& t, CURLcode result) {
        if (result != CURLE_OK) {
            // The most specific message wins: the size limit, then curl's text for this transfer,
            // then the general text for the result code.
            std::string error = t.tooBig ? "ответ сервера больше " + std::to_string(kMaxReply >> 20) + " МиБ"
                                : t.errorBuffer[0] ? t.errorBuffer
                                                   : K().easy_strerror(result);
            // A reply cut short is not a reply: callers tell "no connection" by an empty body.
            Complete(*t.call, false, 0, "", std::move(error));
            return;
        }
        long status = 0;
        K().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        std::string error;
        // An HTTP error is still a completed exchange: a 404 gives transportOk true, status 404,
        // the body as received and the status line as error.
        if (status >= 400 || status <= 0)
            error = !t.statusLine.empty() ? t.statusLine : "HTTP/1.1 " + std::to_string(status);
        Complete(*t.call, true, status, std::move(t.response), std::move(error));
    }
};

// The returned pointer is never null. When the request cannot be started, the call comes back
// already done with an error, so callers handle both cases the same way.
std::shared_ptr<HttpCall> Http::Post(const HttpRequest& req) {
    auto call = std::make_shared<HttpCall>();
    if (!Init()) {
        HttpImpl::Complete(*call, false, 0, "", "HTTP-клиент не запустился");
        return call;
    }
    auto& c = C();
    CURL* easy = K().easy_init();
    if (!easy) {
        HttpImpl::Complete(*call, false, 0, "", "HTTP-клиент не создал запрос");
        return call;
    }
    auto t = std::make_unique<Transfer>();
    t->call = call;

    K().easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    K().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    K().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // A redirect is not followed: a 302 ends the call with status 302 and, being below 400, an
    // empty error.
    K().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    K().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    K().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!c.caBundle.empty()) {
        curl_blob blob{};
        blob.data = c.caBundle.data();
        blob.len = c.caBundle.size();
        // curl takes its own copy, so SetCaFile may replace the bundle while this transfer runs.
        blob.flags = CURL_BLOB_COPY;
        K().easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    K().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    K().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    // Rounded up because curl reads 0 as no limit: 0.0004 s is 0.4 ms and becomes 1, not 0. A
    // timeout of zero or less sets no limit on the whole transfer.
    if (req.timeoutSeconds > 0)
        K().easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(req.timeoutSeconds * 1000)));
    if (req.lowSpeedSeconds > 0) {
        K().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, req.lowSpeedBytes);
        K().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, req.lowSpeedSeconds);
    }
    K().easy_setopt(easy, CURLOPT_POST, 1L);
    // The size must be set before the body is copied; otherwise curl would measure it as a C
    // string and stop at the first zero byte. The copy lets req go away after Post returns.
    K().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    K().easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, req.body.c_str());
    K().easy_setopt(easy, CURLOPT_USERAGENT, "Kordavea/" KORDAVEA_VERSION);

    for (auto& [name, value] : req.headers)
        t->headers = K().slist_append(t->headers, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip for larger bodies.
    t->headers = K().slist_append(t->headers, "Expect:");
    K().easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);

    K().easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    K().easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    K().easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    K().easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    K().easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);

    CURLMcode added = K().multi_add_handle(c.multi, easy);
    if (added != CURLM_OK) {
        // The transfer never reached the map, so Poll and Shutdown will not see it and its curl
        // resources are released here.
        K().slist_free_all(t->headers);
        K().easy_cleanup(easy);
        HttpImpl::Complete(*call, false, 0, "", K().multi_strerror(added));
        return call;
    }
    // Moving the unique_ptr leaves the Transfer at the same address, so the pointers given to curl
    // above stay valid.
    c.transfers.emplace(easy, std::move(t));
    return call;
}

void Http::Poll() {
    auto& c = C();
    if (!c.multi || c.transfers.empty()) return;
    int running = 0;
    CURLMcode rc = K().multi_perform(c.multi, &running);
    if (rc != CURLM_OK) log::Warn(std::string("HTTP-клиент: ") + K().multi_strerror(rc));

    int left = 0;
    while (CURLMsg* msg = K().multi_info_read(c.multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        // The handle and result are read out first, because removing the handle from the multi
        // invalidates msg.
        CURLcode result = msg->data.result;
        auto it = c.transfers.find(easy);
        K().multi_remove_handle(c.multi, easy);
        if (it != c.transfers.end()) {
            // Must come before easy_cleanup, since Finish asks the easy handle for the status
            // code.
            HttpImpl::Finish(easy, *it->second, result);
            K().slist_free_all(it->second->headers);
            c.transfers.erase(it);
        }
        K().easy_cleanup(easy);
    }
}

void Http::SetCaFile(const std::string& path) {
    auto& c = C();
    // Cleared first, so an empty path or an unreadable file leaves curl's default trust, not the
    // previous extra certificate.
    c.caBundle.clear();
    if (path.empty()) return;
    bool ok = false;
    std::string extra = ReadFile(path, ok);
    if (!ok || CountCertificates(extra) == 0) {
        log::Error("Не прочитал сертификат центра из " + path + ": нужен файл PEM");
        return;
    }
    const CurlApi* curl = Curl();
    const curl_version_info_data* info = curl ? curl->version_info(CURLVERSION_NOW) : nullptr;
    const std::string systemPath = info && info->cainfo ? info->cainfo : kSystemBundle;
    bool systemOk = false;
    std::string system = ReadFile(systemPath, systemOk);
    if (!systemOk)
        log::Warn("Не прочитал системные сертификаты " + systemPath + ", доверяю каталогу и " + path);
    // Keeps the last END line of the system bundle and the BEGIN line of the extra certificate
    // from running together, which would spoil both for a PEM reader.
    if (!system.empty() && system.back() != '\n') system += '\n';
    c.caBundle = system + extra;
    if (c.caBundle.back() != '\n') c.caBundle += '\n';
    log::Info("Дополнительный доверенный центр сертификации: " + path);
}

void Http::Shutdown() {
    auto& c = C();
    // Each handle leaves the multi before either is cleaned up. Calls still held elsewhere stay
    // valid through their shared_ptr and read as done, so nobody waits for a reply that cannot
    // come.
    for (auto& [easy, t] : c.transfers) {
        if (c.multi) K().multi_remove_handle(c.multi, easy);
        HttpImpl::Complete(*t->call, false, 0, "", "Запрос прерван: клиент закрывается");
        K().slist_free_all(t->headers);
        K().easy_cleanup(easy);
    }
    c.transfers.clear();
    if (c.multi) K().multi_cleanup(c.multi);
    c.multi = nullptr;
}

int Http::Running() {
    // Counts requests started but not yet completed by Poll; those that failed to start are not
    // included.
    return static_cast<int>(C().transfers.size());
}

}  // namespace plat
