/*
 * Shows message boxes and file dialogs modally and hands back the user's choice. Both boxes go
 * through one helper that centres them; the single-file open and save dialogs set their mode
 * first, then share another that runs them. A cancelled file or folder dialog comes back as an
 * empty string or list, so callers must test for that.
 */
#include "QtDialogs.h"

#include "AppTitle.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

int execCentred(const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, appTitle(), QString(text).replace("\r\n", "\n"), buttons);
    // The size must be settled before rect() is read. With a 1920x1040 available area at the
    // origin and a 300x100 box, the centres are (959,519) and (149,49), so the box moves to
    // (810,470).
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    return box.exec();
}

// "Audio Files (*.mp3;*.flac)|*.mp3;*.flac" becomes Qt's "Audio Files (*.mp3 *.flac)".
QString qtNameFilter(const QString& filter)
{
    // value() gives an empty string for a part that is not there, so a filter without '|' does not
    // index out of range.
    const QStringList parts = filter.split('|');
    const QString description = parts.value(0).section('(', 0, 0).trimmed();
    const QString patterns = parts.value(1).split(';').join(' ');
    return description + QStringLiteral(" (") + patterns + ')';
}

QString runFileDialog(QFileDialog& dialog, const QString& title, const QString& filter, const QString& defaultSuffix)
{
    dialog.setWindowTitle(title);
    dialog.setNameFilter(qtNameFilter(filter));
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

void QtDialogs::showMessage(const QString& text) { execCentred(text, QMessageBox::Ok); }

bool QtDialogs::askYesNo(const QString& text)
{
    // Closing the box with Escape counts as No, so the result is then false.
    return execCentred(text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QStringList QtDialogs::openFiles(const QString& filter)
{
    QFileDialog dialog(nullptr);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(qtNameFilter(filter));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtDialogs::chooseFolder(const QString& caption)
{
    return QFileDialog::getExistingDirectory(nullptr, caption, QString(), QFileDialog::ShowDirsOnly);
}

QString QtDialogs::openFile(const QString& title, const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(nullptr);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return runFileDialog(dialog, title, filter, defaultSuffix);
}

QString QtDialogs::saveFile(const QString& title, const QString& filter, const QString& defaultSuffix,
                            const QString& folder)
{
    QFileDialog dialog(nullptr, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt asks nothing when an existing name is picked; confirming an overwrite is left to the
    // caller.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    return runFileDialog(dialog, title, filter, defaultSuffix);
}

// Counts any modal widget of the application, not only the dialogs opened here.
bool QtDialogs::anyOpen() const { return QApplication::activeModalWidget() != nullptr; }
