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

QStringList arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

} // namespace command_line
