/*
 * Cuts a title out of an executable's file name and keeps the process's own one in a static after
 * the first call.
 */
#include "AppTitle.h"

#include <QCoreApplication>
#include <QFileInfo>

QString appTitleFromExecutable(const QString& executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    const QString stem = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
    return stem.left(1) + stem.mid(1).toLower();
}

QString appTitle()
{
    static const QString title = appTitleFromExecutable(QCoreApplication::applicationFilePath());
    return title;
}
