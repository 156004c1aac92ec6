#include "rules/OrderEntry.h"
#include "rules/PathNames.h"
#include "ui/Dialogs.h"
#include "ui/MainUnit.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/Memo.h"
#include "ui/controls/StatusBar.h"

#include <QFileInfo>
#include <chrono>

namespace {
enum Panel { kFilesPanel = 0, kPositionPanel = 1, kOrderPanel = 2 };
}

QString TMainForm::FileNameFromPath(const QString& path) { return paths::fileName(path); }

void TMainForm::setFilesPanel()
{
    StatusBar1->setPanelText(kFilesPanel, QStringLiteral("Files = ") + QString::number(ListBox1->entryCount()));
}

void TMainForm::setOrderPanel(int orderPosition)
{
    StatusBar1->setPanelText(kOrderPanel, QStringLiteral("Num=%1/%2").arg(orderPosition + 1).arg(ListBox1->entryCount()));
}

void TMainForm::setPositionPanel()
{
    StatusBar1->setPanelText(kPositionPanel,
                             QStringLiteral("Pos=%1/%2").arg(ListBox1->selectedIndex() + 1).arg(ListBox1->entryCount()));
}

void TMainForm::refreshCounters()
{
    setFilesPanel();
    setOrderPanel(ListBox1->selectedIndex());
    setPositionPanel();
}

void TMainForm::clearCounters()
{
    for (int panel = 0; panel < StatusBar1->panelCount(); ++panel)
        StatusBar1->setPanelText(panel, QString());
}

bool TMainForm::ShowEmpty()
{
    if (ListBox1->entryCount() > 0)
        return true;
    Memo1->clear();
    clearCounters();
    dialogs().showMessage(QStringLiteral("Playlist is Empty Now.\r\nPlease Add Some Files."));
    return false;
}

// The play-order builder: sequential, or a fresh random permutation when the shuffle flag is set.
void TMainForm::CheckBox1Click()
{
    const int n = ListBox1->entryCount();
    if (n == 0)
        return;
    ListBox2->clearEntries();
    QStringList entries;
    entries.reserve(n);
    if (CheckBox1->isChecked()) {
        const auto seed = std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
        for (int position : order::shuffled(n, seed))
            entries.append(order::text(position));
    } else {
        for (int position = 0; position < n; ++position)
            entries.append(order::text(position));
    }
    ListBox2->addEntries(entries);
    if (ListBox2->selectedIndex() < 0)
        ListBox2->setSelectedIndex(0);
    ListBox1->setSelectedIndex(order::parse(ListBox2->entry(0)));
    ListBox3->setSelectedIndex(ListBox1->selectedIndex());
    CurrentOrderIndex = ListBox3->selectedIndex();

    const QString path = ListBox1->entry(ListBox1->selectedIndex());
    if (!QFileInfo(path).isFile())
        dialogs().showMessage(QStringLiteral("The file \r\n") + path + QStringLiteral("\r\ndoes not exist!"));
}

// Selection sync from the title list: the path list, Memo1, the play order and the counters follow.
void TMainForm::ListBox1Click()
{
    const int p = ListBox3->selectedIndex();
    ListBox1->setSelectedIndex(p);
    Memo1->setText(ListBox1->entry(p));

    // Walk the play order to the entry naming p (or to its end); every entry passed over rewrites
    // the files panel. The index tells where the first entry written as p stands, so the panel and
    // the selection are set once, not once per entry passed.
    const int n = ListBox2->entryCount();
    const int indexed = ListBox2->findExact(order::text(p));
    int found = -1;
    for (int j = 0; j < (indexed < 0 ? n : indexed + 1) && found < 0; ++j) {
        if (order::parse(ListBox2->entry(j)) == p) // an entry that is not a number ends the walk here
            found = j;
    }
    if (found != 0 && n > 0)
        setFilesPanel();
    ListBox2->setSelectedIndex(found < 0 ? n - 1 : found);
    if (found >= 0) {
        setOrderPanel(found);
        setPositionPanel();
    }
}

// Selection sync from the play order.
void TMainForm::ListBox2Click()
{
    const int v = order::parse(ListBox2->entry(ListBox2->selectedIndex()));
    ListBox1->setSelectedIndex(v);
    ListBox3->setSelectedIndex(ListBox1->selectedIndex());
    ListBox1Click();
}

// A user's selection in the title list; while a track is loaded only the highlight moves.
void TMainForm::ListBox3Click()
{
    const int t = ListBox3->selectedIndex();
    if (CurrentStream != 0)
        return;
    ListBox1Click();
    ListBox1->setSelectedIndex(t);
}
