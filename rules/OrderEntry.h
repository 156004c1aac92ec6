#pragma once

#include "ConvertError.h"

#include <QString>
#include <vector>

// Play-order entries are decimal texts of path-list positions.

namespace order {

inline QString text(int position) { return QString::number(position); }

// Strict decimal: an optional '-' and digits, nothing else. Throws EConvertError otherwise.
int parse(const QString& entry);

// A uniformly random permutation of 0..n-1 (Fisher-Yates), from a generator seeded with seed.
std::vector<int> shuffled(int n, std::uint64_t seed);

} // namespace order
