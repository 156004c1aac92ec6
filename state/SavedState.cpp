#include "equalizer/Unit1.h"
#include "rules/Logging.h"
#include "rules/StateFiles.h"
#include "rules/StateFolder.h"
#include "rules/TextLines.h"
#include "ui/Dialogs.h"
#include "ui/MainUnit.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/SeekBar.h"
#include "ui/controls/Slider.h"
#include "ui/controls/StatusBar.h"

#include <QFile>
#include <QSignalBlocker>
#include <stdexcept>

namespace {

const QString kPathsFile = QStringLiteral("playlist.txt");
const QString kOrderFile = QStringLiteral("playlist2.txt");
const QString kPrefsFile = QStringLiteral("MyPref.Ini");

// No path or order entry is longer (PATH_MAX): a longer line was not written by the player.
constexpr qsizetype kLongestEntry = 4096;

// The lines of a list file that exists; a file that cannot be read ends the caller with an error.
// A line longer than any entry becomes an empty entry, so the lines after it keep their positions
// (the play order names paths by position) and a damaged file costs only that line.
QStringList readListFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()).toStdString());
    QStringList lines;
    for (const QByteArray& line : text_lines::split(file.readAll(), kLongestEntry)) {
        if (line.size() > kLongestEntry) {
            qCWarning(lcPlaylist, "%s: line %lld is longer than any path, taken as empty", qUtf8Printable(path),
                      qlonglong(lines.size() + 1));
            lines.append(QString());
            continue;
        }
        lines.append(QString::fromUtf8(line));
    }
    return lines;
}

QStringList entriesOf(const ListBox* list)
{
    QStringList entries;
    entries.reserve(list->entryCount());
    for (int i = 0; i < list->entryCount(); ++i)
        entries.append(list->entry(i));
    return entries;
}

} // namespace

// While the window is created: the sound output, then (unless this is a one-off run with a file) the
// saved path list and play order. Nothing is selected yet.
void TMainForm::FormCreate()
{
    InitAudio();
    JvProgressBar1->setRange(0, 100);
    JvProgressBar1->setPosition(0);
    IsDragging = false;
    if (!m_commandLineFile.isEmpty())
        return;
    if (const QString paths = state::file(kPathsFile); QFile::exists(paths)) {
        const QStringList lines = readListFile(paths);
        QStringList titles;
        titles.reserve(lines.size());
        for (const QString& line : lines)
            titles.append(FileNameFromPath(line));
        ListBox1->addEntries(lines);
        ListBox3->addEntries(titles);
        setFilesPanel();
    }
    ListBox2->clearEntries();
    if (const QString order = state::file(kOrderFile); QFile::exists(order))
        ListBox2->addEntries(readListFile(order));
}

// When the window is first shown: the saved modes, volume and selection, then a one-off run's file.
void TMainForm::FormShow()
{
    if (const QString prefs = state::file(kPrefsFile); QFile::exists(prefs)) {
        const IniFile ini = state::readIni(prefs);
        const bool shuffle = ini.readBool(QStringLiteral("Check"), QStringLiteral("List2"), false);
        CheckBox2->setChecked(ini.readBool(QStringLiteral("Check"), QStringLiteral("Repeat"), false));
        ListBox2->setSelectedIndex(ini.readInteger(QStringLiteral("Items"), QStringLiteral("Box2"), -1));
        TrackBarVolume->setPosition(ini.readInteger(QStringLiteral("Items"), QStringLiteral("Volume"), 50));
        // The saved shuffle mode comes back as a mode, not as a new order: the flag is set without
        // running the play-order builder, so the order read from the list file stays as it was and
        // the indicator, the button and the menu mark say what the player does.
        {
            const QSignalBlocker quiet(CheckBox1);
            CheckBox1->setChecked(shuffle);
        }
        showShuffleMode();
        showLoopMode();
        if (ListBox1->entryCount() > 0) {
            ListBox2Click();
            CurrentOrderIndex = ListBox2->selectedIndex();
        }
    }
    if (!m_commandLineFile.isEmpty())
        AddSingleToPlayList();
}

// At close: the sound output goes first; then (unless this is a one-off run) the preferences, the
// path list and the play order, each written whole; then the equalizer's settings, last, so a problem
// with them costs none of the player's own files. An empty playlist is saved as empty, so a cleared
// list stays cleared. False when a file could not be written: the close is abandoned.
bool TMainForm::FormClose()
{
    releaseAudio();
    const auto savePlayerState = [this] {
        const QString prefs = state::file(kPrefsFile);
        IniFile ini = state::readIni(prefs);
        ini.writeBool(QStringLiteral("Check"), QStringLiteral("List2"), CheckBox1->isChecked());
        ini.writeBool(QStringLiteral("Check"), QStringLiteral("Repeat"), CheckBox2->isChecked());
        ini.writeInteger(QStringLiteral("Items"), QStringLiteral("Box2"), ListBox2->selectedIndex());
        ini.writeInteger(QStringLiteral("Items"), QStringLiteral("Box1"), ListBox1->selectedIndex());
        ini.writeInteger(QStringLiteral("Items"), QStringLiteral("Volume"), TrackBarVolume->position());
        if (state::writeWhole(prefs, ini.toBytes())) {
            dialogs().showMessage(QStringLiteral("Unable to write to %1").arg(prefs));
            return false;
        }
        for (const auto& [name, list] : {std::pair {kPathsFile, ListBox1}, std::pair {kOrderFile, ListBox2}}) {
            if (const auto error = state::writeWhole(state::file(name), text_lines::join(entriesOf(list)))) {
                dialogs().showMessage(*error);
                return false;
            }
        }
        return true;
    };
    if (m_commandLineFile.isEmpty() && !savePlayerState())
        return false;
    // The equalizer's bands are the user's settings, not this run's playlist: a one-off run keeps
    // them too.
    return !m_equalizerWindow || m_equalizerWindow->FormClose();
}
