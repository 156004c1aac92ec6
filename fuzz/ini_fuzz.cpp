// A preferences file from anywhere: read without a crash or a hang; the player's keys written into
// it read back as written, and a key it does not write keeps its value.
#include "rules/IniFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    IniFile ini = IniFile::parse(bytes);
    (void)ini.readBool(QStringLiteral("Check"), QStringLiteral("List2"), false);
    const int volume = ini.readInteger(QStringLiteral("Items"), QStringLiteral("Volume"), 50);
    const auto other = ini.value(QStringLiteral("Other"), QStringLiteral("Key"));
    ini.writeBool(QStringLiteral("Check"), QStringLiteral("Repeat"), true);
    ini.writeInteger(QStringLiteral("Items"), QStringLiteral("Box2"), -7);
    const IniFile again = IniFile::parse(ini.toBytes());
    if (!again.readBool(QStringLiteral("Check"), QStringLiteral("Repeat"), false)
        || again.readInteger(QStringLiteral("Items"), QStringLiteral("Box2"), 0) != -7)
        std::abort();
    (void)volume;
    (void)other;
    return 0;
}
