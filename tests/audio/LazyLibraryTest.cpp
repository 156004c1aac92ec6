/*
 * Loads a shared library at run time into a table of function pointers, and checks that the
 * functions can be called or that the error names what was missing. Each list macro is expanded
 * twice, for the table's members and for resolving them, so the two cannot drift apart.
 */
#include "audio/LazyLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

// Declared, defined nowhere: a function a library may lack.
extern "C" int tunsel_defined_nowhere(int);

namespace {

#define PRESENT_FUNCTIONS(F) F(strlen) F(strcmp)
struct PresentApi {
    PRESENT_FUNCTIONS(TUNSEL_LAZY_FUNCTION)
};

#define LACKING_FUNCTIONS(F) F(strlen) F(tunsel_defined_nowhere)
struct LackingApi {
    LACKING_FUNCTIONS(TUNSEL_LAZY_FUNCTION)
};

using audio::lazy_library::load;

TEST(LazyLibrary, EveryFunctionOfTheTableIsCalledThroughIt)
{
    // The resolving macro is handed just the function's name, so it relies on these parameters
    // being called api and resolve.
    const auto loaded = load<PresentApi>("libc.so.6", [](PresentApi& api, auto resolve) { PRESENT_FUNCTIONS(TUNSEL_RESOLVE_FUNCTION) });
    ASSERT_TRUE(loaded.ok) << loaded.why;
    EXPECT_EQ(loaded.api.strlen("tunsel"), 6u);
    EXPECT_EQ(loaded.api.strcmp("a", "a"), 0);
}

TEST(LazyLibrary, ALibraryThatCannotBeLoadedOrLacksAFunctionSaysWhich)
{
    const auto absent = load<PresentApi>("libtunsel-no-such-library.so.9", [](PresentApi& api, auto resolve) {
        PRESENT_FUNCTIONS(TUNSEL_RESOLVE_FUNCTION)
    });
    EXPECT_FALSE(absent.ok);
    EXPECT_NE(absent.why.find("libtunsel-no-such-library.so.9"), std::string::npos) << absent.why;

    // strlen is found, so one missing function is enough to fail the load.
    const auto lacking = load<LackingApi>("libc.so.6", [](LackingApi& api, auto resolve) { LACKING_FUNCTIONS(TUNSEL_RESOLVE_FUNCTION) });
    EXPECT_FALSE(lacking.ok);
    EXPECT_EQ(lacking.why, "libc.so.6 has no tunsel_defined_nowhere");
}

} // namespace
