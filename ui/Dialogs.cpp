/*
 * Builds the message boxes and decides which Dialogs object callers get: the replacement while one
 * is set, else a QtDialogs made on first use.
 */
#include "Dialogs.h"

#include "AppTitle.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

Dialogs* g_replacement = nullptr;

int execCentred(const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, appTitle(), QString(text).replace("\r\n", "\n"), buttons);
    // Sized before it is placed, as the centring below subtracts half of the box's own size.
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    return box.exec();
}

} // namespace

void QtDialogs::showMessage(const QString& text) { execCentred(text, QMessageBox::Ok); }

bool QtDialogs::askYesNo(const QString& text)
{
    return execCentred(text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

Dialogs& dialogs()
{
    static QtDialogs real;
    return g_replacement ? *g_replacement : real;
}

void setDialogs(Dialogs* replacement) { g_replacement = replacement; }
