/*
 * Calls applyVisualStyle() first with a file that does not exist and then with its default: the
 * failure must give one message and leave the style sheet untouched, and the later success must
 * add no message.
 */
#include "support/ApplicationErrorBox.h"
#include "ui/VisualStyle.h"

#include <QApplication>
#include <gtest/gtest.h>

TEST(VisualStyleTest, AMissingStyleIsReportedAndTheDefaultLookStays)
{
    RecordingDialogs& dialogs = applicationErrorBox();
    dialogs.messages.clear();
    const QString sheetBefore = qApp->styleSheet();
    EXPECT_FALSE(applyVisualStyle(*qApp, "/nonexistent/SlateClassico.qss"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.first().startsWith("Cannot load the visual style \"Slate Classico\""));
    EXPECT_EQ(qApp->styleSheet(), sheetBefore);

    EXPECT_TRUE(applyVisualStyle(*qApp));
    EXPECT_TRUE(qApp->styleSheet().contains("QMenuBar"));
    EXPECT_EQ(dialogs.messages.size(), 1);
}
