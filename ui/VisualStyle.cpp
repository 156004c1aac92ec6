/*
 * Dresses the whole application in the Fusion style, a fixed slate palette and a style sheet. The
 * sheet is opened before anything is changed, so a failure to open it reports the error and leaves
 * the look untouched.
 */
#include "VisualStyle.h"

#include "Application.h"
#include "Resources.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyleFactory>

namespace {

QPalette slatePalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x46, 0x50, 0x5e));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xf2, 0xf7));
    p.setColor(QPalette::Base, QColor(0xee, 0xf2, 0xf7));
    p.setColor(QPalette::AlternateBase, QColor(0xdd, 0xe3, 0xea));
    p.setColor(QPalette::Text, QColor(0x1d, 0x25, 0x30));
    p.setColor(QPalette::Button, QColor(0x56, 0x62, 0x7a));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xf2, 0xf7));
    p.setColor(QPalette::Highlight, QColor(0x6f, 0x93, 0xc8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));
    p.setColor(QPalette::ToolTipText, Qt::black);
    // setColor without a group fills all the colour groups, so these greys for disabled text must
    // come after the general colours or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(159, 159, 159));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(159, 159, 159));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(159, 159, 159));
    return p;
}

} // namespace

bool applyVisualStyle(QApplication& app, const QString& styleSheetPath)
{
    // The default sheet path starts with ":/", which QFile can open only once the resources are
    // registered.
    loadResources();
    QFile file(styleSheetPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Application::showError(QStringLiteral("Cannot load the visual style \"Slate Classico\" (%1).")
                                  .arg(file.errorString()));
        return false;
    }
    // Fusion draws the same on every desktop, so the style sheet and palette look as designed.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(slatePalette());
    app.setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}
