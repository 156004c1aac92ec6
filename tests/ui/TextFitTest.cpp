#include "ui/EqualizerWindow.h"
#include "support/RecordingDialogs.h"
#include "support/PlayerStack.h"
#include "ui/MainWindow.h"
#include "ui/VisualStyle.h"
#include "ui/controls/Label.h"
#include "ui/controls/StatusBar.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Every text a user can see, in the face that stands in for the design's, lies inside its control's
// box at the designed size: the longest counters, both states of the mode indicators and the longest
// times included.
class TextFitTest : public ::testing::Test {
protected:
    TextFitTest()
    {
        EXPECT_TRUE(styled);
        form.setEqualizerWindow(&equalizer);
        for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&equalizer)}) {
            window->show();
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        form.fitStatusPanels();
    }

    // Widths in pixels a text needs beyond its box, one line per control that overflows.
    static QStringList overflows(QWidget* window)
    {
        QStringList found;
        const auto check = [&](const QWidget* w, const QString& text, int needed, int room) {
            if (needed > room)
                found << QStringLiteral("%1 \"%2\": %3 > %4").arg(w->objectName(), text).arg(needed).arg(room);
        };
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(window) || label->text().isEmpty())
                continue;
            const int indent = label->indent() > 0 ? label->indent() : 0;
            check(label, label->text(), label->fontMetrics().horizontalAdvance(label->text()) + indent,
                  label->contentsRect().width() - 2 * label->margin());
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(window) && !button->text().isEmpty())
                check(button, button->text(), button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width());
        }
        for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
            for (QAction* action : bar->actions()) {
                const QRect box = bar->actionGeometry(action);
                const QString text = QString(action->text()).remove('&');
                // An item that does not fit the bar is moved into an overflow menu and has no box.
                check(bar, text, bar->fontMetrics().horizontalAdvance(text), box.isEmpty() ? 0 : box.width());
                check(bar, text + " (right edge)", box.isEmpty() ? bar->width() + 1 : box.right() + 1, bar->width());
                QMenu* menu = action->menu();
                menu->ensurePolished();
                menu->adjustSize();
                for (QAction* item : menu->actions()) {
                    const QString itemText = item->text().section('\t', 0, 0).remove('&');
                    check(menu, itemText, menu->fontMetrics().horizontalAdvance(itemText), menu->actionGeometry(item).width());
                }
            }
        }
        return found;
    }

    // As users see it: the style is applied before the windows exist, and its sheet changes fonts too.
    const bool styled = applyVisualStyle(*qApp);
    PlayerStack stack;
    MainWindow form {stack.commands};
    EqualizerWindow equalizer {stack.player, stack.user, stack.stateFolder, &form};
};

TEST_F(TextFitTest, EveryTextOfBothWindowsFitsItsBoxAtTheLongestItShows)
{
    form.StatusBar1->setPanelText(0, "Files = 100000");
    form.StatusBar1->setPanelText(1, "Pos=100000/100000");
    form.StatusBar1->setPanelText(2, "Num=100000/100000");
    for (const auto& [shuffle, loop, time] : {std::tuple {"Shuffle \u2713", "Loop \u2713", "00:00"},
                                              std::tuple {"Shuffle X", "Loop X", "59:59"}}) {
        form.JvLabel1->setCaption(QString::fromUtf8(shuffle));
        form.JvLabel2->setCaption(QString::fromUtf8(loop));
        form.LabelElapsed->setCaption(time);
        form.LabelRemaining->setCaption(time);
        EXPECT_EQ(overflows(&form).join('\n').toStdString(), "") << shuffle;
    }
    equalizer.allBandsDown(); // every value label at "-1", then the widest, "-12"
    for (int i = 0; i < 11; ++i)
        equalizer.allBandsDown();
    EXPECT_EQ(overflows(&equalizer).join('\n').toStdString(), "");
    EXPECT_EQ(equalizer.BandLabels[0]->caption(), "-12");
}

// Every face drawn in either window scales smoothly, so texts stay crisp at any desktop scale (this
// test also runs at QT_SCALE_FACTOR 1.5 and 2, see tests/CMakeLists.txt).
TEST_F(TextFitTest, EveryFaceOfBothWindowsIsScalable)
{
    QStringList bitmaps;
    for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&equalizer)}) {
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets << window;
        for (QWidget* widget : widgets) {
            const QFontInfo face(widget->font());
            if (!QFontDatabase::isSmoothlyScalable(face.family(), face.styleName()))
                bitmaps << widget->objectName() + ": " + face.family() + " " + face.styleName();
        }
    }
    bitmaps.removeDuplicates();
    EXPECT_EQ(bitmaps.join('\n').toStdString(), "");
}

} // namespace
