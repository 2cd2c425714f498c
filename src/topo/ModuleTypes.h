// Module type codes and the classes that the analysis sorts them into.
//
// The analysis decides almost everything by a module's `type`: whether it
// starts a walk, which side of it faces the hardware, how it is costed,
// routed and numbered. Every code that a step or a variant tests is named
// here, and every class that more than one place asks about is a predicate
// here, so that the ranges are written once. Codes that no step tests are
// ordinary processing modules and have no name.
//
// Where the classes differ, the difference is the point:
// - The interface class (1-7 input, 16-22 output) says which side of a module
//   faces the outside: the image carries a physical port per output of an
//   input-class module and per input of an output-class module. The counted
//   ranges of the base numbering (1-6, 16-21) are the modules whose ports
//   have a socket on the base product. Types 7 and 22 are interface modules
//   without one there: they keep the class, so their records carry port
//   pairs, but their ports keep phy_id 0 unless a product numbers them itself
//   (ITopoHalvern numbers 7 on DSP 0 and 22 on DSP 1).
// - Link modules (6, 21) are counted: their ports are the DSP's link ports.
// - The output modules that go to the last DSP when the DSPs are linked
//   (16-19, 22) leave out the AEC reference (20), whose input is the signal
//   an echo canceller takes as its reference, and the link output (21),
//   which belongs to the DSP whose signals it carries away: neither hands a
//   signal to the product's outputs.
#pragma once

// Input class: modules that bring signals in from the hardware.
inline constexpr int kAnalogInputModule = 1;   // input card, four channels per tag; also aecDummyInput
inline constexpr int kNetworkInputModule = 2;  // channels by tag and channel count
inline constexpr int kPlayerModule = 3;        // channels by a per-tag offset table
inline constexpr int kLineInputModule = 4;     // two channels per tag
inline constexpr int kAecSourceModule = 5;     // heads an AEC chain; routed like an analog input
inline constexpr int kLinkInputModule = 6;     // dummy_input: delivers signals that come from another DSP
inline constexpr int kAuxInputModule = 7;      // input class without a counted socket on the base product

// Output class: modules that hand signals out to the hardware.
inline constexpr int kAnalogOutputModule = 16;
inline constexpr int kNetworkOutputModule = 17;
inline constexpr int kRecorderModule = 18;
inline constexpr int kLineOutputModule = 19;
inline constexpr int kAecReferenceModule = 20;  // takes the signal an echo canceller uses as reference
inline constexpr int kLinkOutputModule = 21;    // dummy_output and aecDummyOutput: signals leaving the DSP
inline constexpr int kMonitorOutputModule = 22;  // output class without a counted socket on the base product

// Processing modules with a cost rule of their own.
inline constexpr int kMatrixMixerModule = 36;        // costed by crosspoints, in tiers
inline constexpr int kGeneratorModule = 46;          // a source inside the DSP: starts a walk, no interface
inline constexpr int kPerTagCostModule96 = 96;       // tag_id instances at the catalogue cost each
inline constexpr int kPerTagCostModule97 = 97;       // the same rule
inline constexpr int kNhsModule = 99;                // tag_id instances; at most 64 per DSP
inline constexpr int kAecModule = 100;               // the echo canceller
inline constexpr int kPerCrosspointCostModule = 200;  // rx_num x tx_num at the catalogue cost each

// The interface_type values of a module record.
inline constexpr int kNoInterfaceClass = 0;
inline constexpr int kInputInterfaceClass = 1;
inline constexpr int kOutputInterfaceClass = 2;

constexpr bool IsInputClassModule(int type) { return type >= kAnalogInputModule && type <= kAuxInputModule; }
constexpr bool IsOutputClassModule(int type) { return type >= kAnalogOutputModule && type <= kMonitorOutputModule; }
constexpr bool IsInterfaceModule(int type) { return IsInputClassModule(type) || IsOutputClassModule(type); }

constexpr int InterfaceClassOf(int type) {
    if (IsInputClassModule(type)) return kInputInterfaceClass;
    if (IsOutputClassModule(type)) return kOutputInterfaceClass;
    return kNoInterfaceClass;
}

// The modules whose ports the base numbering counts as physical inputs and
// outputs: the interface classes without 7 and 22 (see above).
constexpr bool IsCountedInputModule(int type) { return type >= kAnalogInputModule && type <= kLinkInputModule; }
constexpr bool IsCountedOutputModule(int type) {
    return type >= kAnalogOutputModule && type <= kLinkOutputModule;
}

// The two ends of a link between DSPs.
constexpr bool IsLinkModule(int type) { return type == kLinkInputModule || type == kLinkOutputModule; }

// The modules that a walk may start from when one of their outputs is
// connected. The AEC source is one of them, but its walks start later, from
// the AEC chain placement.
constexpr bool IsSourceModule(int type) {
    return (type >= kAnalogInputModule && type <= kAecSourceModule) || type == kAuxInputModule ||
           type == kGeneratorModule;
}

// The output modules that go to the last DSP of the fill when the DSPs are
// linked (see above for the two that stay).
constexpr bool FollowsLinksToLastDsp(int type) {
    return (type >= kAnalogOutputModule && type <= kLineOutputModule) || type == kMonitorOutputModule;
}
