/*
 * Turns the raw arguments into a list and looks only at its first non-empty entry, which is either
 * one of two information options or the file to play.
 */
#include "CommandLine.h"

namespace command_line {

std::optional<QString> fileArgument(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (!argument.isEmpty())
            return argument;
    }
    return std::nullopt;
}

std::optional<QString> informationFor(const QStringList& arguments)
{
    const std::optional<QString> first = fileArgument(arguments);
    // An empty optional equals neither string, so a start without arguments falls through to none.
    // The list "", --help gives the help text; song.mp3, --help does not.
    if (first == QLatin1String("--version"))
        return QStringLiteral("tunsel " TUNSEL_VERSION "\n");
    if (first == QLatin1String("--help")) {
        return QStringLiteral("Usage: tunsel [FILE]\n"
                              "Plays MP3 and FLAC files from a playlist. With FILE, plays that file; when a copy\n"
                              "is already running, FILE is handed to it and joins its playlist.\n"
                              "\n"
                              "  --help     show this help and exit\n"
                              "  --version  show the version and exit\n");
    }
    return std::nullopt;
}

QStringList arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

} // namespace command_line
