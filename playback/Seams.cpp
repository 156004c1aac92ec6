#include "Seams.h"

#include "rules/Logging.h"

#include <QThread>

namespace player {

namespace {
std::function<void(int)> g_sleep;
std::function<std::unique_ptr<audio::Engine>()> g_engineFactory;
} // namespace

void Sleep(int ms)
{
    if (g_sleep)
        g_sleep(ms);
    else
        QThread::msleep(unsigned(ms));
}

void setSleep(std::function<void(int)> sleep) { g_sleep = std::move(sleep); }

std::unique_ptr<audio::Engine> openEngine()
{
    if (g_engineFactory)
        return g_engineFactory();
    // Troubles of the sound server come on its own thread; the log takes them from any thread.
    return audio::Engine::open(-1, 44100, audio::Engine::kDefaultBufferMs,
                               [](const std::string& trouble) { qCWarning(lcAudio, "%s", trouble.c_str()); });
}

void setEngineFactory(std::function<std::unique_ptr<audio::Engine>()> factory) { g_engineFactory = std::move(factory); }

} // namespace player
