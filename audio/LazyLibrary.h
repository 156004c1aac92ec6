#pragma once

#include <string>
#include <type_traits>

// A system library opened the first time it is wanted rather than at the program's start: a sound
// library and the dozen it pulls in cost the start their loading and the idle player their pages,
// while only one output of two is ever used and a resampler only for a file not at the output's rate.
//
// A library's functions are a table of pointers, each member named and typed as the function itself:
//   #define SOME_FUNCTIONS(F) F(some_open) F(some_close)
//   struct SomeApi { SOME_FUNCTIONS(TUNSEL_LAZY_FUNCTION) };
// and loaded once with lazy_library::load<SomeApi>("libsome.so.1", [](SomeApi& api, auto resolve) {
//   SOME_FUNCTIONS(TUNSEL_RESOLVE_FUNCTION) }).
#define TUNSEL_LAZY_FUNCTION(name) decltype(&::name) name = nullptr;
#define TUNSEL_RESOLVE_FUNCTION(name) resolve(api.name, #name);

namespace audio::lazy_library {

// Opens soname into the process's global scope (it stays for the life of the process); false with the
// loader's reason.
bool open(const char* soname, std::string& why);
// The named function as the program finds it: one the program itself exports comes before the
// library's (a benchmark wraps libpulse's lock so); nullptr when there is none.
void* function(const char* name);

template <class Api>
struct Loaded {
    Api api;
    bool ok = false;
    std::string why; // when not ok
};

// Loads the library and every function of its table; resolveAll calls resolve(member, name) for each.
template <class Api, class ResolveAll>
Loaded<Api> load(const char* soname, ResolveAll resolveAll)
{
    Loaded<Api> loaded;
    if (!open(soname, loaded.why))
        return loaded;
    std::string missing;
    resolveAll(loaded.api, [&missing](auto& member, const char* name) {
        member = reinterpret_cast<std::remove_reference_t<decltype(member)>>(function(name));
        if (!member && missing.empty())
            missing = name;
    });
    loaded.ok = missing.empty();
    if (!loaded.ok)
        loaded.why = std::string(soname) + " has no " + missing;
    return loaded;
}

} // namespace audio::lazy_library
