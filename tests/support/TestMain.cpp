#include "support/ApplicationErrorBox.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

RecordingDialogs& applicationErrorBox()
{
    static RecordingDialogs box;
    return box;
}

// Every test program runs inside the real application object, so exceptions escaping handlers take
// the same road to the error box as in the program.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    Application app(argc, argv, applicationErrorBox());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
