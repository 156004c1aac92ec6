#include "rules/OrderEntry.h"
#include "rules/PathNames.h"
#include "WorkingDirectory.h"
#include "rules/Logging.h"
#include "ui/Dialogs.h"
#include "ui/MainUnit.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/Memo.h"
#include "ui/controls/StatusBar.h"

#include <QDir>

namespace {

// The ways that show no message (Add Folder, a hand-off) still say why a file did not join.
void passOverLineBreak(const QString& path)
{
    qCWarning(lcPlaylist, "%s: passed over, a name with a line break cannot be saved in the playlist",
              qUtf8Printable(path));
}

} // namespace

bool TMainForm::AddFileToList(const QString& path)
{
    if (!paths::isTrack(path) || paths::hasLineBreak(path)) {
        dialogs().showMessage(QStringLiteral("Improper Name : ") + path);
        return false;
    }
    if (ListBox1->findExact(path) >= 0) {
        dialogs().showMessage(path + QStringLiteral(" Already Listed"));
        return false;
    }
    ListBox1->addEntry(path);
    ListBox3->addEntry(FileNameFromPath(path));
    return true;
}

// Add Files: appends the chosen tracks, each with the next play-order entry, shuffled or not.
void TMainForm::AddFolder2Click()
{
    addFiles([] { return dialogs().openFiles(QStringLiteral("Audio Files (*.mp3;*.flac)|*.mp3;*.flac")); });
}

// Add Files' rules, for the tracks chosen in its dialog or dropped on the window.
void TMainForm::addFiles(const std::function<QStringList()>& choose)
{
    if (CurrentStream != 0) {
        dialogs().showMessage(QStringLiteral("Can Not Proceed Because Player Is Active"));
        return;
    }
    KeepWorkingDirectory keep;
    const int s = ListBox3->entryCount() == 0 ? 0 : ListBox3->selectedIndex();
    const QStringList chosen = choose();
    // Counted only now: a second start may have handed over a track while the dialog was open, and
    // its order entry must not be given out twice.
    int c = ListBox2->entryCount();
    for (const QString& file : chosen) {
        if (ListBox1->findExact(file) >= 0)
            continue;
        // Only what this command added gets an entry: a track handed over while a refusal's message
        // was open has its own already.
        if (AddFileToList(file))
            ListBox2->addEntry(order::text(c++));
        else
            c = ListBox2->entryCount();
    }
    if (ListBox1->entryCount() > 0) {
        refreshCounters();
        ListBox3->setSelectedIndex(s);
        ListBox3Click();
    }
}

// Add Folder: the folder's own tracks replace the playlist, in the order the listing gives them.
void TMainForm::AddFolder1Click()
{
    KeepWorkingDirectory keep;
    const QString folder = dialogs().chooseFolder(QStringLiteral("Select a Folder"));
    if (!folder.isEmpty())
        addFolder(folder);
}

// Add Folder's rules, for the folder chosen in its dialog or dropped on the window.
void TMainForm::addFolder(const QString& folder)
{
    ListBox1->clearEntries();
    ListBox2->clearEntries();
    ListBox3->clearEntries();

    const QString prefix = folder.endsWith('/') ? folder : folder + '/';
    QStringList paths, titles, positions;
    QList<QByteArray> unnamed;
    const QStringList names = paths::folderListing(folder, &unnamed);
    for (const QByteArray& raw : unnamed) {
        if (paths::isTrack(QString::fromLatin1(raw)))
            qCWarning(lcPlaylist, "%s: passed over, its name is not valid UTF-8 and could not be opened by it",
                      qUtf8Printable(prefix + QString::fromLatin1(raw.toPercentEncoding("/ "))));
    }
    for (const QString& name : names) {
        if (!paths::isTrack(name))
            continue;
        if (paths::hasLineBreak(name)) {
            passOverLineBreak(prefix + name);
            continue;
        }
        positions.append(order::text(int(paths.size())));
        paths.append(prefix + name);
        titles.append(name);
    }
    ListBox1->addEntries(paths);
    ListBox3->addEntries(titles);
    ListBox2->addEntries(positions);

    if (paths.isEmpty()) {
        qCWarning(lcPlaylist, "%s: %s", qUtf8Printable(folder),
                  QDir(folder).isReadable() ? "no MP3 or FLAC files in it" : "cannot read the folder");
        clearAfterFailedLoad();
        dialogs().showMessage(QStringLiteral("Failed To Load ") + folder);
        return;
    }
    startReplacedPlaylist();
}

// After Add Folder or Load Playlist replaced the playlist: its first entry selected, in list order.
void TMainForm::startReplacedPlaylist()
{
    ListBox2->setSelectedIndex(0);
    ListBox1->setSelectedIndex(0);
    ListBox3->setSelectedIndex(0);
    CurrentOrderIndex = 0;
    CheckBox1->setChecked(false);
    showShuffleMode();
    Memo1->setText(ListBox1->entry(0));
    refreshCounters();
}

// After Add Folder or Load Playlist found nothing to take: the files, order and position panels, in
// that order, and the full-path box are emptied.
void TMainForm::clearAfterFailedLoad()
{
    StatusBar1->setPanelText(0, QString());
    StatusBar1->setPanelText(2, QString());
    StatusBar1->setPanelText(1, QString());
    Memo1->clear();
}

// The file named on the command line: the only track of a one-off run, played at once. A playlist
// opened with the player (a file manager's "Open with") is loaded as Load Playlist loads it, and
// its first track plays.
void TMainForm::AddSingleToPlayList()
{
    if (paths::isPlaylist(m_commandLineFile)) {
        loadPlaylist(m_commandLineFile);
        if (ListBox1->entryCount() > 0)
            SpeedButton1Click();
        return;
    }
    CheckBox1->setChecked(false);
    CheckBox2->setChecked(false);
    showShuffleMode();
    showLoopMode();
    const bool added = AddFileToList(m_commandLineFile);
    const int n = ListBox1->entryCount();
    if (added)
        ListBox2->addEntry(order::text(n - 1));
    ListBox1->setSelectedIndex(n - 1);
    ListBox2->setSelectedIndex(ListBox2->entryCount() - 1);
    ListBox3->setSelectedIndex(ListBox1->selectedIndex());
    setFilesPanel();
    ListBox1Click();
    SpeedButton1Click();
}

// The path a second start handed over: appended without a test of its extension, never played. A
// playlist handed over replaces the playlist as Load Playlist does; as an entry it could never play.
// The first entry of an empty playlist becomes the selected one, so Play plays it and the close saves
// a selection that names it.
void TMainForm::WMCopyData(const QString& path)
{
    if (paths::isPlaylist(path)) {
        loadPlaylist(path);
        return;
    }
    if (path.isEmpty() || ListBox1->findExact(path) >= 0)
        return;
    if (paths::hasLineBreak(path)) {
        passOverLineBreak(path);
        return;
    }
    const bool wasEmpty = ListBox1->entryCount() == 0;
    ListBox1->addEntry(path);
    ListBox3->addEntry(FileNameFromPath(path));
    ListBox2->addEntry(order::text(ListBox1->entryCount() - 1));
    if (wasEmpty) {
        for (ListBox* list : {ListBox1, ListBox2, ListBox3})
            list->setSelectedIndex(0);
        CurrentOrderIndex = 0;
        Memo1->setText(path);
    }
    CheckBox1->setChecked(false);
    showShuffleMode();
    refreshCounters();
    CheckBox2->setChecked(false);
    showLoopMode();
}
