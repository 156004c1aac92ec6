#include "state/StateFolder.h"
#include "ui/Application.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test program runs inside the real application object, so exceptions escaping handlers take
// the same road to the error box as in the program.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    Application app(argc, argv);
    // The player's saved files go to a folder of this run's own, never beside the test program.
    const QTemporaryDir stateFolder;
    state::setFolderForTesting(stateFolder.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
