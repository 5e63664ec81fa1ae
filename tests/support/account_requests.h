#pragma once
// What an account request looks like to a loopback test server, and how a test answers it.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct Request {
    std::string method;
    std::string target;  // as sent, with any query
    std::string path;    // target without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Value of the first header of that name (case-insensitive); empty when absent.
    std::string Header(const std::string& name) const;
};

struct Response {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "application/json"}};
    std::chrono::milliseconds delay{0};  // wait this long before answering
};

using Handler = std::function<Response(const Request&)>;

}  // namespace test
