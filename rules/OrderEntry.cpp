/*
 * Converts a play-order entry to an integer under strict rules, and builds a random order of the
 * positions 0 to n - 1.
 */
#include "OrderEntry.h"

#include <limits>
#include <numeric>
#include <random>

namespace order {

int parse(const QString& entry)
{
    const auto fail = [&] {
        return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(entry).toStdString());
    };
    const qsizetype start = entry.startsWith('-') ? 1 : 0;
    // Ten digits at most keep the sum below within 64 bits; "2147483648" passes here and fails the
    // range test. A lone "-" fails here.
    if (entry.size() == start || entry.size() > start + 10)
        throw fail();
    long long value = 0;
    for (qsizetype i = start; i < entry.size(); ++i) {
        const QChar c = entry.at(i);
        if (c < '0' || c > '9')
            throw fail();
        value = value * 10 + (c.unicode() - '0');
    }
    value = start ? -value : value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw fail();
    return int(value);
}

std::vector<int> shuffled(int n, std::uint64_t seed)
{
    std::vector<int> positions(size_t(std::max(0, n)));
    std::iota(positions.begin(), positions.end(), 0);
    std::mt19937_64 generator(seed);
    // Each step settles place i with a pick from 0 to i; i itself must be possible, or no position
    // could keep its place.
    for (int i = n - 1; i > 0; --i) {
        std::uniform_int_distribution<int> pick(0, i);
        std::swap(positions[size_t(i)], positions[size_t(pick(generator))]);
    }
    return positions;
}

} // namespace order
