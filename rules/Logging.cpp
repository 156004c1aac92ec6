/*
 * Defines the logging categories, with debug and info messages off unless logging rules enable
 * them.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcAudio, "tunsel.audio", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlaylist, "tunsel.playlist", QtWarningMsg)
Q_LOGGING_CATEGORY(lcInstance, "tunsel.instance", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDesktop, "tunsel.desktop", QtWarningMsg)
