#pragma once

#include "audio/Engine.h"
#include "commands/Commands.h"
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "support/RecordingDialogs.h"

// What a window stands on, for a test of the window itself: the playlist, a player over an offline
// engine whose waits pass at once, and the commands, with a scripted user.
struct PlayerStack {
    explicit PlayerStack(const QString& commandLineFile = {})
        : player(Player::Parts {[] { return audio::Engine::openOffline(44100); }, [](int) {}}),
          commands(playlist, player, user, commandLineFile)
    {
    }

    RecordingDialogs user;
    Playlist playlist;
    Player player;
    commands::Commands commands;
};
