#pragma once

#include "audio/Engine.h"
#include "commands/Commands.h"
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "support/RecordingDialogs.h"

#include <QTemporaryDir>

// What a window stands on, for a test of the window itself: the playlist, a player over an offline
// engine whose waits pass at once, and the commands, with a scripted user and a state folder of their
// own unless one is named.
struct PlayerStack {
    explicit PlayerStack(const QString& stateFolderPath = {})
        : player(Player::Parts {[] { return audio::Engine::openOffline(44100); }, [](int) {}}),
          stateFolder(stateFolderPath.isEmpty() ? ownFolder.path() : stateFolderPath),
          commands(playlist, player, user, stateFolder)
    {
    }

    QTemporaryDir ownFolder;
    RecordingDialogs user;
    Playlist playlist;
    Player player;
    state::Folder stateFolder;
    commands::Commands commands;
};
