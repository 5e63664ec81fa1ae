#pragma once
// Shared libraries opened when first needed rather than at start. curl and libsecret bring some
// thirty shared objects with them; loading and relocating those cost every start about 7 ms, while
// only a sign-in and the desktop keyring use them, and many runs (the login screen, previews,
// tests) never do. A library that is missing is an error text, not a failed start.
#include <dlfcn.h>

#include <string>

namespace plat {

class SharedLibrary {
  public:
    // Opens the first of names that loads. Never closed: the process keeps it to the end.
    bool Open(std::initializer_list<const char*> names, std::string& error) {
        std::string tried;
        for (const char* name : names) {
            handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (handle_) return true;
            const char* why = ::dlerror();
            if (!tried.empty()) tried += "; ";
            tried += why ? why : name;
        }
        error = tried;
        return false;
    }

    // Binds fn to the symbol, searched in the library and its dependencies.
    template <class F>
    bool Find(F& fn, const char* symbol, std::string& error) {
        ::dlerror();
        void* address = handle_ ? ::dlsym(handle_, symbol) : nullptr;
        if (!address) {
            const char* why = ::dlerror();
            error = why ? why : std::string("нет функции ") + symbol;
            return false;
        }
        fn = reinterpret_cast<F>(address);
        return true;
    }

  private:
    void* handle_ = nullptr;
};

}  // namespace plat
