// kordavea-server: the command line; the service itself is started from here.
#include <cstdio>
#include <string>
#include <vector>

#include "server/options.h"

int main(int argc, char** argv) {
    std::string error;
    const auto options = server::ParseOptions(std::vector<std::string>(argv, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "kordavea-server: %s\n", error.c_str());
        return 2;
    }
    std::fputs(server::Usage().c_str(), options->help ? stdout : stderr);
    return options->help ? 0 : 2;
}
