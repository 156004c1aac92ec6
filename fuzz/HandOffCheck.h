#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_checks {

// A hand-off connection's bytes from anywhere, read as the running copy reads them. The input's first
// byte says into how many pieces the rest arrives and the next bytes how long each is (an empty read
// among them); the request is read again after each piece until it is complete or refused. Empty when
// every promise held, else which one broke: a decision made early is the one all the bytes give, a
// path is exactly the record's text up to its first zero unit and is handed over again the same, and
// nothing larger than the largest record is ever taken.
std::string checkHandOff(const std::uint8_t* data, std::size_t size);

} // namespace fuzz_checks
