// Runs one input through a whole call with the library's analysers and with
// the reference analysers, in one private folder, and tells the first place
// where the two calls differ: a message (level, code, text, order),
// dsplog.txt, the output document or flowchart.db.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "testkit/FuzzCall.h"
#include "entry/Entry.h"

namespace differential {

using CallRecord = fuzzcall::Outcome;

// Where the reference call differs from the library's; empty when the two
// agree in every message and every file.
std::string FirstDifference(const CallRecord& library, const CallRecord& reference);

// Both calls on the same input; the first difference, or empty.
std::string CompareCalls(const fuzzcall::PrivateFolder& folder, const fuzzcall::Product& product,
                         const fuzzcall::Inputs& inputs);

// The first byte at which two texts differ, with a little of each around it;
// empty when they are equal.
std::string FirstDifferingByte(const std::string& what, const std::optional<std::string>& library,
                               const std::optional<std::string>& reference);

}  // namespace differential
