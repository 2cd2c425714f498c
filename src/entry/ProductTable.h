// The product types and the analyser class and settings of each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ITopo;

struct ProductSettings {
    int dspNum = 0;
    int modeFlag = 1;
    int standaloneDsp = 0;
    int channelBase = 0;
    int linkMode = 0;
    uint16_t inputPhyStride = 8;
    uint16_t outputPhyStride = 8;
};

enum class AnalyserClass { None, Base, Brask, Dunmer, Corvel, Eskel, Falun, FalunGest, Halvern };

struct ProductChoice {
    AnalyserClass analyser = AnalyserClass::None;
    ProductSettings settings;
};

// The class and settings for a product type and subtype; analyser None for
// an unsupported type.
ProductChoice SelectProduct(int productType, int subtype);
// Creates the analyser object of a class (null for None). Its constructor
// opens and truncates dsplog.txt.
std::unique_ptr<ITopo> CreateAnalyser(AnalyserClass analyser);
// The same with dsplog.txt and flowchart.db in callFolder (empty: the current
// folder).
std::unique_ptr<ITopo> CreateAnalyser(AnalyserClass analyser, const std::string& callFolder);
const char* AnalyserClassName(AnalyserClass analyser);
// Hands the settings to the analyser through SetDspMode, SetChannelBase and
// SetPhyStrides, in that order.
void ApplySettings(ITopo& analyser, const ProductSettings& settings);
