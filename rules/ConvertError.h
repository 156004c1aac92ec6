#pragma once

#include <stdexcept>

// The window framework's conversion error: a text that is not a number, a setting copied from a kind
// of object that cannot give it. Its message is what the user is shown.
class EConvertError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
