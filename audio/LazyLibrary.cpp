#include "LazyLibrary.h"

#include <dlfcn.h>

namespace audio::lazy_library {

bool open(const char* soname, std::string& why)
{
    // Global, so that a function is found by its name alone, as a linked library's would be.
    if (dlopen(soname, RTLD_NOW | RTLD_GLOBAL))
        return true;
    const char* error = dlerror();
    why = error ? error : std::string("cannot load ") + soname;
    return false;
}

void* function(const char* name) { return dlsym(RTLD_DEFAULT, name); }

} // namespace audio::lazy_library
