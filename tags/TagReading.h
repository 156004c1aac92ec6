#pragma once

#include "TrackTags.h"

namespace tags {

class CoverCache;

// The tags and the cover of one track, read with TagLib: from an MP3 its ID3v2, APE and ID3v1 tags, a
// field taken from the first of them that has it; from a FLAC its Vorbis comments, then any ID3 tags.
// ID3v1 and ID3v2 text marked Latin-1 is read as Latin-1, ID3v2's UTF-16 and UTF-8 as given. The
// cover is the first front cover inside the track, else its first picture, kept in covers; else a
// cover.jpg, folder.jpg or front.jpg beside the track (in any letter case). Nothing found, nothing
// filled; TagLib is never asked for more than the tags (no audio properties).
TrackTags readTags(const QString& track, const CoverCache& covers);

} // namespace tags
