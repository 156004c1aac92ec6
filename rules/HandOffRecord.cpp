/*
 * Packs a text into a length-prefixed binary record and reads such records back from a buffer that
 * may still be filling. readRequest looks at the leading request byte and passes the rest to
 * parse, whose status it translates. Incomplete means that the same call can be repeated with more
 * bytes, since no state is kept between calls.
 */
#include "HandOffRecord.h"

#include <QtEndian>

namespace handoff {

QByteArray encode(const QString& text)
{
    const auto units = std::uint32_t(text.size());
    // Two bytes for each UTF-16 unit and two for the terminating zero: "ab" gives 6, so the whole
    // record takes 14 bytes. parse accepts at most 65536 here, which is 32767 units of text.
    const std::uint32_t cbData = (units + 1) * 2;
    QByteArray record(kHeaderBytes + qsizetype(cbData), '\0');
    char* out = record.data();
    qToLittleEndian<std::uint32_t>(0, out);
    qToLittleEndian<std::uint32_t>(cbData, out + 4);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<std::uint16_t>(text.at(i).unicode(), out + kHeaderBytes + 2 * i);
    return record; // the terminating zero unit is already there
}

Parsed parse(const QByteArray& received)
{
    if (received.size() < kHeaderBytes)
        return {Parsed::Incomplete, {}};
    const std::uint32_t cbData = qFromLittleEndian<std::uint32_t>(received.constData() + 4);
    // Judged from the header alone, before the length check below, so an oversized or odd length
    // is refused at once instead of being waited for.
    if (cbData > kMaxDataBytes || cbData % 2 != 0)
        return {Parsed::Malformed, {}, cbData};
    if (std::uint32_t(received.size() - kHeaderBytes) < cbData)
        return {Parsed::Incomplete, {}, cbData};

    QString text;
    const char* data = received.constData() + kHeaderBytes;
    // The bound is written as i + 1 < cbData because cbData is unsigned and may be 0; cbData - 1
    // would wrap round. A length of 0 gives an empty text.
    for (std::uint32_t i = 0; i + 1 < cbData; i += 2) {
        const char16_t unit = qFromLittleEndian<std::uint16_t>(data + i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return {Parsed::Complete, text, cbData};
}

Request readRequest(const QByteArray& received)
{
    if (received.isEmpty())
        return {Request::Incomplete, {}};
    if (received.at(0) == kBringToFront)
        return {Request::Complete, {}};
    if (received.at(0) != kCopyData)
        return {Request::Refused, {}};
    const Parsed parsed = parse(received.mid(1));
    switch (parsed.status) {
    case Parsed::Incomplete:
        return {Request::Incomplete, {}};
    case Parsed::Malformed:
        return {Request::Refused, {}};
    case Parsed::Complete:
        break;
    }
    return {Request::Complete, parsed.text};
}

} // namespace handoff
