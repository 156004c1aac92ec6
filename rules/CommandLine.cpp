/*
 * Turns the raw argument vector into a single request and supplies the texts for help and version.
 * arguments decodes the vector into strings, parse reduces that list to an action with at most one
 * file, and absoluteFile resolves a file name against a given folder. None of it prints or exits;
 * the results are returned to the caller.
 */
#include "CommandLine.h"

#include "PathNames.h"

#include <QFile>

namespace command_line {

Request parse(const QStringList& arguments)
{
    Request request;
    bool options = true;
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        // Only the first "--" is taken as the marker. With options already off, a second one falls
        // through and can become the file name.
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        // The first option met decides the result at once, even after a file: "song.mp3 -h" asks
        // for help and the file is dropped.
        if (options && argument.startsWith('-') && argument != QLatin1String("-")) {
            if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
                return {Request::Action::Help, std::nullopt, {}};
            if (argument == QLatin1String("--version"))
                return {Request::Action::Version, std::nullopt, {}};
            return {Request::Action::Misuse, std::nullopt, QStringLiteral("unknown option: %1").arg(argument)};
        }
        if (!request.file)
            request.file = argument;
    }
    return request;
}

QString helpText()
{
    return QStringLiteral("Usage: tunsel [OPTION]... [--] [FILE]\n"
                          "Plays MP3 and FLAC files from a playlist. With FILE, plays that file; when a copy\n"
                          "is already running, FILE is handed to it and joins its playlist.\n"
                          "\n"
                          "  -h, --help  show this help and exit\n"
                          "  --version   show the version and exit\n"
                          "  --          end of options: a FILE that starts with '-' follows\n");
}

QString versionText() { return QStringLiteral("tunsel " TUNSEL_VERSION "\n"); }

QString absoluteFile(const QString& file, const QString& folder) { return paths::normalised(file, folder); }

QStringList arguments(int argc, char** argv, QStringList* changed)
{
    QStringList list;
    for (int i = 1; i < argc; ++i) {
        list.append(QFile::decodeName(argv[i]));
        // Encoding the decoded text again must give the same bytes; a difference shows that
        // decoding lost something.
        if (changed && QFile::encodeName(list.last()) != QByteArray(argv[i]))
            changed->append(list.last());
    }
    return list;
}

} // namespace command_line
