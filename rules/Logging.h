#pragma once

#include <QLoggingCategory>

// What the player's messages do not say (why a track could not be loaded, why a folder gave no
// tracks) goes to standard error under one category per subsystem. Warnings are on by default;
// QT_LOGGING_RULES="tunsel.*=false" silences them.
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcPlaylist)
Q_DECLARE_LOGGING_CATEGORY(lcInstance)
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
