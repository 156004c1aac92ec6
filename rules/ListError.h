#pragma once

#include <stdexcept>
#include <string>

// The window framework's list error: reading an entry that does not exist ends the running
// handler; the application's error box shows the text.
class EListError : public std::out_of_range {
public:
    explicit EListError(int index)
        : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};
