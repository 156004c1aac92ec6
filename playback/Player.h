#pragma once

#include "equalizer/EqualizerBands.h"
#include "TrackEndHandOff.h"
#include "audio/Types.h"

#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace audio {
class Engine;
}

// The player: the sound output, the loaded track (CurrentStream) and its place in the play order,
// the fades, a pause's position, the volume and the equalizer's bands, which every new track gets.
// A track's end comes from the engine's thread and is signalled here, on this object's thread; the
// engine's thread waits until the signal has been handled, as the player's design asks.
//
// Commands that ask the user something, or tell them, are the command layer's; these only play.
class Player : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Playing, Paused };

    // Where the player meets the passing of time and the sound device: the program gives the real
    // ones, a test an offline engine and a virtual clock.
    struct Parts {
        // Opens the sound output at start (and for a later track while there is none); null when
        // there is none.
        std::function<std::unique_ptr<audio::Engine>()> openEngine;
        // Blocks the calling (user-interface) thread: the player's waits are behaviour, not delays.
        std::function<void(int ms)> sleep;
    };
    // The sound server, else SDL's default device, at 44100 Hz, and the thread's own sleep.
    static Parts realParts();

    explicit Player(Parts parts, QObject* parent = nullptr);
    ~Player() override;

    // Opens the sound output; false when there is none (the reason is logged). Without one, each new
    // track tries again, until the output is released.
    bool InitAudio();
    // Lets go of the loaded track and the output. Afterwards every command finds nothing loaded and no
    // output, so nothing reaches a released engine.
    void releaseAudio();
    audio::Engine* engine() const { return m_engine.get(); }

    // The loaded track: 0 when none.
    audio::Handle CurrentStream() const { return m_stream; }
    // The play-order position of the loaded track, or of the one the next command moves from.
    int CurrentOrderIndex() const { return m_orderIndex; }
    void setCurrentOrderIndex(int index);
    // Where the last pause stopped, in bytes of the decoded stream.
    std::uint64_t PausePosition() const { return m_pausePosition; }
    // The length of the last track loaded, in seconds.
    double TotalDuration() const { return m_totalDuration; }
    // The file of the loaded track, while CurrentStream is not 0.
    const QString& loadedTrack() const { return m_loadedTrack; }

    State state() const;
    bool trackPlaying() const { return state() == State::Playing; }
    double positionSeconds() const;

    // Loads and starts a track with its fade-in, after the wait before every new track, as the entry at
    // orderIndex of the play order; started runs once the track plays, before its fade-in and before
    // anyone is told. With a track loaded it only applies the volume and resumes a pause. False when
    // the file could not be played.
    bool PlayFile(const QString& path, int orderIndex, const std::function<void()>& started = {});
    // Fades out, cuts at about half the volume and releases the loaded track.
    void stop();
    // Releases the loaded track at once, without a fade.
    void stopAtOnce();
    // Pause fades out and waits for it; Resume fades back in from where the pause stopped.
    void pauseOrResume();
    // Moves the loaded track to there (seconds). Back before the fade point once the fade-out has
    // started, the track fades back in.
    void seekTo(double seconds);

    // The volume slider's hundredths (0-100).
    int volume() const { return m_volume; }
    void setVolume(int position);

    const equalizer::EqualizerBands& bands() const { return m_bands; }
    void setBands(const equalizer::EqualizerBands& bands);
    // A band's slider moved: its gain follows, on the loaded track too.
    void moveBand(int band, int position);
    // The loaded track's band effects (0: none).
    const std::array<audio::Handle, equalizer::kBands>& BandEffects() const { return m_bandEffects; }

signals:
    void stateChanged();
    // A new track plays: its file, its length in TotalDuration.
    void trackStarted(const QString& path);
    // The loaded track played to its end.
    void trackEnded();
    // A seek moved the position.
    void seeked(double seconds);
    // A resume went back to where the pause stopped, after a seek while paused moved the position.
    void resumedElsewhere(double seconds);
    void orderIndexChanged();
    void volumeChanged(int position);
    void bandChanged(int band);

private:
    bool openOutput();
    static void FadeOutSyncProc(audio::Handle sync, audio::Handle channel, std::uint32_t data, void* user);
    static void SongEndedCallback(audio::Handle sync, audio::Handle channel, std::uint32_t data, void* user);
    void endOfTrackArrived(audio::Handle stream);
    void freeStream();
    void resume();
    // A newly started track gets the ten bands.
    void SetEqualizer(audio::Handle AStream);
    void applyBand(int band);

    Parts m_parts;
    std::unique_ptr<audio::Engine> m_engine;
    bool m_released = false; // the output was let go for good
    // The sync procedures run on the engine's thread; they reach the engine through this.
    std::atomic<audio::Engine*> m_syncEngine {nullptr};
    audio::Handle m_stream = 0;
    int m_orderIndex = 0;
    std::uint64_t m_pausePosition = 0;
    bool m_seekedWhilePaused = false; // a resume goes back to the pause's position: a jump to announce
    double m_totalDuration = 0.0;
    QString m_loadedTrack;
    double m_fadePoint = 0.0; // seconds: where the loaded track starts fading out
    // Held by the fade-out's procedure (on the sync thread) and by a seek, so that each sees what the
    // other did: a fade-out set off before a seek does not act after it, and a seek back after a
    // fade-out undoes it.
    std::mutex m_fadeMutex;
    // The stream whose fade-out last started, until a seek back undoes it; under m_fadeMutex.
    audio::Handle m_fadedOutStream = 0;
    int m_volume = 50;
    equalizer::EqualizerBands m_bands = equalizer::EqualizerBands::defaults();
    std::array<audio::Handle, equalizer::kBands> m_bandEffects {};
    playback::TrackEndHandOff m_trackEnds {this, [this](audio::Handle stream) { endOfTrackArrived(stream); }};
};
