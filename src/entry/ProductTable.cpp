// The product types: which analyser class each one gets and the settings it
// hands that analyser.
#include "entry/ProductTable.h"

#include "entry/ITopo.h"
#include "topo/variants/Variants.h"

namespace {

// Three-DSP products behind one FPGA; subtype 0 keeps the outputs in the fill
// order, every other subtype sends them to the last DSP.
void SetThreeDspFpga(ProductChoice& choice, AnalyserClass analyser, int modeFlag, int subtype) {
    choice.analyser = analyser;
    choice.settings.dspNum = 3;
    choice.settings.modeFlag = modeFlag;
    choice.settings.channelBase = 128;
    choice.settings.linkMode = subtype == 0 ? 0 : 256;
}

void SetDsps(ProductSettings& settings, int dspNum, int modeFlag, int standaloneDsp) {
    settings.dspNum = dspNum;
    settings.modeFlag = modeFlag;
    settings.standaloneDsp = standaloneDsp;
}

}  // namespace

ProductChoice SelectProduct(int productType, int subtype) {
    ProductChoice choice;
    ProductSettings& settings = choice.settings;
    switch (productType) {
        case 14:
        case 21:
        case 22:
            choice.analyser = AnalyserClass::Base;
            SetDsps(settings, 2, 1, 0);
            settings.channelBase = 96;
            break;
        case 19:
            choice.analyser = AnalyserClass::Corvel;
            SetDsps(settings, subtype == 1 ? 2 : 0, 1, 0);
            settings.channelBase = 96;
            break;
        case 20:
            choice.analyser = AnalyserClass::Eskel;
            SetDsps(settings, 2, 1, 0);
            break;
        case 23:
            SetThreeDspFpga(choice, AnalyserClass::Brask, 1, subtype);
            break;
        case 24:
            SetThreeDspFpga(choice, AnalyserClass::Dunmer, 0, subtype);
            break;
        case 26:
            choice.analyser = AnalyserClass::Halvern;
            SetDsps(settings, 3, 1, 1);
            settings.linkMode = 256;
            break;
        case 27:
            // Type 52/53 hardware on cards with four ports per phy id.
            settings.inputPhyStride = 4;
            settings.outputPhyStride = 4;
            [[fallthrough]];
        case 52:
        case 53:
            choice.analyser = AnalyserClass::Falun;
            SetDsps(settings, 2, 1, 1);
            break;
        case 50:
            choice.analyser = AnalyserClass::Falun;
            if (subtype == 2 || subtype == 3)
                SetDsps(settings, 2, 1, 1);
            else
                SetDsps(settings, 1, 0, 0);
            break;
        case 51:
        case 54:
            choice.analyser = AnalyserClass::FalunGest;
            SetDsps(settings, 1, 0, 0);
            break;
        default:
            break;
    }
    return choice;
}

std::unique_ptr<ITopo> CreateAnalyser(AnalyserClass analyser) { return CreateAnalyser(analyser, std::string()); }

std::unique_ptr<ITopo> CreateAnalyser(AnalyserClass analyser, const std::string& callFolder) {
    switch (analyser) {
        case AnalyserClass::Base:
            return std::make_unique<ITopo>(callFolder);
        case AnalyserClass::Brask:
            return std::make_unique<ITopo_Brask>(callFolder);
        case AnalyserClass::Dunmer:
            return std::make_unique<ITopo_Dunmer>(callFolder);
        case AnalyserClass::Corvel:
            return std::make_unique<ITopo_Corvel>(callFolder);
        case AnalyserClass::Eskel:
            return std::make_unique<ITopo_Eskel>(callFolder);
        case AnalyserClass::Falun:
            return std::make_unique<ITopo_Falun>(callFolder);
        case AnalyserClass::FalunGest:
            return std::make_unique<ITopo_Falun_Gest>(callFolder);
        case AnalyserClass::Halvern:
            return std::make_unique<ITopoHalvern>(callFolder);
        case AnalyserClass::None:
            break;
    }
    return nullptr;
}

const char* AnalyserClassName(AnalyserClass analyser) {
    switch (analyser) {
        case AnalyserClass::Base:
            return "ITopo";
        case AnalyserClass::Brask:
            return "ITopo_Brask";
        case AnalyserClass::Dunmer:
            return "ITopo_Dunmer";
        case AnalyserClass::Corvel:
            return "ITopo_Corvel";
        case AnalyserClass::Eskel:
            return "ITopo_Eskel";
        case AnalyserClass::Falun:
            return "ITopo_Falun";
        case AnalyserClass::FalunGest:
            return "ITopo_Falun_Gest";
        case AnalyserClass::Halvern:
            return "ITopoHalvern";
        case AnalyserClass::None:
            break;
    }
    return "none";
}

void ApplySettings(ITopo& analyser, const ProductSettings& settings) {
    analyser.SetDspMode(settings.dspNum, settings.modeFlag, settings.standaloneDsp);
    analyser.SetChannelBase(settings.channelBase, settings.linkMode);
    analyser.SetPhyStrides(settings.inputPhyStride, settings.outputPhyStride);
}
