#include "RunHandler.h"

#include "ui/Dialogs.h"

#include <QString>
#include <exception>

namespace {
thread_local int g_depth = 0;
}

void runHandler(const std::function<void()>& handler)
{
    if (!handler)
        return;
    ++g_depth;
    if (g_depth > 1) {
        struct Leave {
            ~Leave() { --g_depth; }
        } leave;
        handler();
        return;
    }
    try {
        handler();
    } catch (const std::exception& e) {
        --g_depth;
        dialogs().showMessage(QString::fromStdString(e.what()));
        return;
    } catch (...) {
        --g_depth;
        dialogs().showMessage(QStringLiteral("Unknown error."));
        return;
    }
    --g_depth;
}
