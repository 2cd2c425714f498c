// The ids that the analysis gives the modules it adds: a prefix and a
// number for the dummies of links between DSPs (the DSP number) and for the
// AEC dummies (the AEC module's tag), and fixed ids for the dummies around
// the AEC stage of the pipeline that has one. A document module with such an
// id takes the place of the module the analysis would add.
#pragma once

#include <string>

class jModule;

namespace added_ids {

inline constexpr char kDummyInput[] = "dummy_input";    // + the DSP it delivers to
inline constexpr char kDummyOutput[] = "dummy_output";  // + the DSP it collects from
inline constexpr char kAecDummyInput[] = "aecDummyInput";    // + the AEC module's tag
inline constexpr char kAecDummyOutput[] = "aecDummyOutput";  // + the AEC module's tag
inline constexpr char kPreAecOutput[] = "aecPreDummyOutput";
inline constexpr char kPreAecInput[] = "aecPreDummyInput";
inline constexpr char kPostAecOutput[] = "aecPostDummyOutput";
inline constexpr char kPostAecInput[] = "aecPostDummyInput";

// The id of a numbered added module: "dummy_input" and 2 give "dummy_input2".
inline std::string Numbered(const char* prefix, int number) { return prefix + std::to_string(number); }

// Whether the analysis can give a module it adds this id.
bool IsAddedModuleId(const std::string& id);

// A dummy that carries a link between two DSPs, by its type and the prefix of
// its id: dummy_input<d> (type 6) delivers on DSP d, dummy_output<s> (type 21)
// collects what leaves DSP s. A document's module of that type and prefix is
// taken for one, as the analysis takes it in the added module's place.
bool IsLinkDummy(const jModule& module);
// An AEC dummy, by its type and the prefix of its id: aecDummyInput<tag>
// (type 1) or aecDummyOutput<tag> (type 21).
bool IsAecDummy(const jModule& module);

}  // namespace added_ids
