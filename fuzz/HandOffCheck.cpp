#include "HandOffCheck.h"

#include "rules/HandOffRecord.h"

#include <QtEndian>

namespace fuzz_checks {

namespace {

bool same(const handoff::Request& a, const handoff::Request& b) { return a.status == b.status && a.path == b.path; }

// The record's text as its definition spells it: UTF-16LE units after the header, up to the first
// zero unit or the end of cbData.
QString spelled(const QByteArray& request)
{
    const std::uint32_t cbData = qFromLittleEndian<std::uint32_t>(request.constData() + 1 + 4);
    QString text;
    for (std::uint32_t i = 0; i + 1 < cbData; i += 2) {
        const char16_t unit = qFromLittleEndian<std::uint16_t>(request.constData() + 1 + handoff::kHeaderBytes + i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

std::string checkHandOff(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return {};
    const std::size_t pieces = std::min<std::size_t>(data[0] % 8 + 1, size - 1);
    const auto* sizes = data + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1 + pieces), qsizetype(size - 1 - pieces));

    // As the socket hands it on: the bytes so far, peeked no further than the largest request.
    QByteArray received;
    handoff::Request request {handoff::Request::Incomplete, {}};
    qsizetype offered = 0;
    for (std::size_t piece = 0; piece <= pieces && request.status == handoff::Request::Incomplete; ++piece) {
        // Below 128 a piece is that many bytes (splits inside the header); above, a large stretch.
        const qsizetype length = piece == pieces ? stream.size() - offered
                                 : sizes[piece] < 128 ? qsizetype(sizes[piece])
                                                      : qsizetype(sizes[piece] - 127) * 512;
        received += stream.mid(offered, length);
        offered = std::min(stream.size(), offered + length);
        request = handoff::readRequest(received.left(handoff::kMaxRequestBytes));
    }

    const handoff::Request whole = handoff::readRequest(stream.left(handoff::kMaxRequestBytes));
    if (request.status != handoff::Request::Incomplete && !same(request, whole))
        return "a decision on the bytes so far differs from the one on all of them";
    if (request.status != handoff::Request::Complete)
        return {};
    if (stream.at(0) == handoff::kBringToFront)
        return request.path.isEmpty() ? std::string() : "a bring-to-front request carried a path";
    if (stream.at(0) != handoff::kCopyData)
        return "a request of an unknown kind was taken";
    const std::uint32_t cbData = qFromLittleEndian<std::uint32_t>(stream.constData() + 1 + 4);
    if (cbData > handoff::kMaxDataBytes || cbData % 2 != 0)
        return "a record of " + std::to_string(cbData) + " bytes was taken";
    if (request.path != spelled(stream))
        return "the path is not the record's text";
    const handoff::Request again = handoff::readRequest(char(handoff::kCopyData) + handoff::encode(request.path));
    if (!same(again, request))
        return "the path handed over again reads differently";
    return {};
}

} // namespace fuzz_checks
