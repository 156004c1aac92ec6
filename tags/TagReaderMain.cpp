// The tag reader, a program of its own: the player starts it for each track that starts, and reads
// one record from it. A tag is outside input and tag libraries have crashed, hung and exhausted the
// players that read them in process; here a file made to do that costs the player its tags, never
// its music, its window or its memory.
//   tunsel-tags TRACK COVER_FOLDER
// Writes the tags of TRACK as one record (TrackTags.h) to standard output, keeping an embedded cover
// in COVER_FOLDER.
#include "CoverCache.h"
#include "TagReading.h"

#include <QFile>

#include <taglib/tdebuglistener.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Beyond what the program itself maps at its start, the reader may take this much address space; a
// tag that needs more (a frame claiming gigabytes, a picture of hundreds of megabytes, a million
// frames) ends it, and the player shows the file name.
constexpr rlim_t kMaxExtraBytes = 256u << 20;
constexpr rlim_t kMaxCpuSeconds = 5;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// What the reader's own program maps now, in bytes.
rlim_t mappedBytes()
{
    unsigned long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    const bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    return read ? rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) : 0;
}

// Lowers a limit to value; one the user has set lower already stays as it is.
bool setLimit(int resource, rlim_t value)
{
    rlimit limit {};
    if (::getrlimit(resource, &limit) != 0)
        return false;
    for (const rlim_t set : {limit.rlim_cur, limit.rlim_max}) {
        if (set != RLIM_INFINITY && set < value)
            value = set;
    }
    limit = {value, value};
    return ::setrlimit(resource, &limit) == 0;
}

// The reader yields to the player's decoding, keeps to its bounds and leaves no core of a file that
// crashed it. The sanitizers reserve terabytes of address space for their shadow, so under them the
// address space is not bounded.
bool limitWhatItMayTake()
{
    errno = 0;
    if (::nice(10) == -1 && errno != 0)
        return false;
    if (!setLimit(RLIMIT_CPU, kMaxCpuSeconds) || !setLimit(RLIMIT_CORE, 0))
        return false;
    if (kSanitized)
        return true;
    const rlim_t mapped = mappedBytes();
    return mapped > 0 && setLimit(RLIMIT_AS, mapped + kMaxExtraBytes);
}

// TagLib tells of every odd frame on standard error; the player would only log it.
class Silent : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tunsel-tags TRACK COVER_FOLDER\n");
        return 2;
    }
    if (!limitWhatItMayTake()) {
        std::perror("tunsel-tags: cannot limit what it may take");
        return 3;
    }
    static Silent silent;
    TagLib::setDebugListener(&silent);
    QByteArray record;
    try {
        const tags::CoverCache covers(QFile::decodeName(argv[2]));
        record = tags::toRecord(tags::readTags(QFile::decodeName(argv[1]), covers));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tunsel-tags: %s\n", error.what());
        return 4;
    }
    if (std::fwrite(record.constData(), 1, size_t(record.size()), stdout) != size_t(record.size())
        || std::fflush(stdout) != 0) {
        std::perror("tunsel-tags: cannot hand over the tags");
        return 5;
    }
    return 0;
}
