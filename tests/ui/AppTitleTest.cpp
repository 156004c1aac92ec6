/*
 * Checks that a title is the file name without folders, cut at the first dot, its first letter
 * kept: "/x/TUNSEL.old.exe" gives "Tunsel".
 */
#include "ui/AppTitle.h"

#include <gtest/gtest.h>

TEST(AppTitleTest, NameUpToTheFirstDotWithLaterLettersLowered)
{
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/tunsel", "tunsel"},
        {"/opt/Tunsel.bin", "Tunsel"},
        {"/x/TUNSEL.old.exe", "Tunsel"},
        {"./ZoZu", "Zozu"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appTitleFromExecutable(c.path), QString(c.title)) << c.path;
}
