/*
 * Registers the compiled-in resources and loads the fonts, once per process.
 */
#include "Resources.h"

#include "DesignFonts.h"

#include <QtGlobal>

void loadResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(resources);
        loadDesignFonts();
        return true;
    }();
    (void)loaded;
}
