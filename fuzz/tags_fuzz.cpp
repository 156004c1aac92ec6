// A track from anywhere, as the tag reader reads it when it starts: see TagsCheck.h.
#include "TagsCheck.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <taglib/tdebuglistener.h>

namespace {

std::filesystem::path scratchFolder()
{
    // Written once per input: a memory-backed folder where there is one.
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const auto folder = base / ("tunsel-fuzz-tags-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// As the reader program does: TagLib's complaints about odd frames are not findings.
class Silent : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path scratch = scratchFolder();
    static Silent silent;
    TagLib::setDebugListener(&silent);
    if (const std::string broken = fuzz_checks::checkTags(data, size, scratch); !broken.empty()) {
        std::fprintf(stderr, "broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
