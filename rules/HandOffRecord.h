#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The record a second start hands to the running copy: dwData (0), cbData (the byte size of the text
// with its terminating zero unit), then cbData bytes of UTF-16LE text; all fields 32-bit little-endian.
namespace handoff {

inline constexpr int kHeaderBytes = 8;
// Larger records are refused, so a peer cannot make the running copy buffer without end.
inline constexpr std::uint32_t kMaxDataBytes = 64 * 1024;

// On the socket each request starts with one byte: bring the window to the front only, or deliver a
// record first (the copy-data message number) and then bring the window to the front.
inline constexpr char kBringToFront = 0x00;
inline constexpr char kCopyData = 0x4A;
// The running copy's answer once its user-interface thread has handled the request.
inline constexpr char kHandled = 0x01;

// The record for text: header and data.
QByteArray encode(const QString& text);

struct Parsed {
    enum Status { Incomplete, Malformed, Complete } status;
    QString text;           // when Complete: the units up to the first zero unit
    std::uint32_t cbData = 0;
};

// Reads a record from the bytes received so far; never reads past them.
Parsed parse(const QByteArray& received);

// The longest request: its first byte and a record of the largest size taken.
inline constexpr qsizetype kMaxRequestBytes = 1 + kHeaderBytes + qsizetype(kMaxDataBytes);

// What the bytes received so far on a hand-off connection ask for: the request byte, then for a
// record its header and data. Complete with an empty path brings the window to the front only.
struct Request {
    enum Status { Incomplete, Refused, Complete } status;
    QString path;
};
Request readRequest(const QByteArray& received);

} // namespace handoff
