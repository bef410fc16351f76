/*
 * Redesigns the sidechain filters when something they depend on has changed, and otherwise leaves
 * the installed coefficients alone. syncSidechain compares raw parameters with remembered values,
 * stores the new ones and installs the sections for both channels. A rate change or link flip
 * redesigns every group, and a type change reaches the bells through a flag.
 */
#include "engine/EngineFilterDesign.h"
#include "engine/Sidechain.h"
#include "processor/PluginProcessor.h"

// The sidechain filters' per-block design: high-pass, low-pass and the
// emphasis bells; channel 2 follows channel 1 while linked.

namespace
{
// Gain is not kept here, because it depends on the type and the Soft switch rather than on the
// choice.
struct Bell
{
    float frequency, q;
};

// Emphasis choices 0.5 to 8 in steps of 0.5; anything else designs nothing.
const Bell* bellForChoice (double choice) noexcept
{
    // Entry i belongs to choice 0.5 * (i + 1), so the order matters: choice 0.5 is the 160 Hz bell
    // and choice 3.5 is bells[6], 1046 Hz.
    static constexpr Bell bells[16] = { { 160.0f, 1.2f },   { 250.0f, 0.91f },  { 315.0f, 1.4f },   { 400.0f, 0.91f },
                                        { 539.0f, 1.06f },  { 750.0f, 0.91f },  { 1046.0f, 0.91f }, { 1400.0f, 0.91f },
                                        { 2093.0f, 0.91f }, { 3000.0f, 0.91f }, { 4275.0f, 0.91f }, { 6000.0f, 0.91f },
                                        { 7350.0f, 1.06f }, { 9000.0f, 0.91f }, { 10350.0f, 1.06f }, { 12000.0f, 0.91f } };

    // Multiples of 0.5 are exact in binary, so plain equality finds every step; 0, -1 or 0.7 match
    // none.
    for (int i = 0; i < 16; ++i)
        if (choice == 0.5 * (i + 1))
            return bells + i;

    return nullptr;
}

// As amplitude ratios these are 8 dB, or 3 dB when soft: a boost for types below 1, a cut by the
// same amount otherwise.
float bellGain (float type, bool soft) noexcept
{
    if (type < 1.0f)
        return soft ? 1.4125381f : 2.5118864f;

    return soft ? 0.707946f : 0.39810699f;
}
} // namespace

void SolvarAudioProcessor::syncSidechain (const BlockSyncContext& sync)
{
    using namespace engine_filters;

    // Sidechain high-pass and low-pass; channel 2 follows channel 1 while linked.
    if (sync.rateChanged || sync.linkFlip || pairDiffers (sc_hp_freqParameter, sc_hp_freqCh2Parameter, remembered.scHighPass))
    {
        // Channel 2's value is remembered even while linked and not used. Unlinking therefore
        // shows no difference in the pair, and it is linkFlip that brings channel 2's own design
        // back.
        rememberPair (remembered.scHighPass, sc_hp_freqParameter, sc_hp_freqCh2Parameter);
        const auto f1 = rawValueOf (sc_hp_freqParameter);
        install (scHighPass[0], firstOrderHighPass (sync.rate, f1));
        install (scHighPass[1], firstOrderHighPass (sync.rate, sync.linked ? f1 : rawValueOf (sc_hp_freqCh2Parameter)));
    }

    if (sync.rateChanged || sync.linkFlip || pairDiffers (sc_lp_freqParameter, sc_lp_freqCh2Parameter, remembered.scLowPass))
    {
        rememberPair (remembered.scLowPass, sc_lp_freqParameter, sc_lp_freqCh2Parameter);
        const auto f1 = rawValueOf (sc_lp_freqParameter);
        install (scLowPass[0], firstOrderLowPass (sync.rate, f1));
        install (scLowPass[1], firstOrderLowPass (sync.rate, sync.linked ? f1 : rawValueOf (sc_lp_freqCh2Parameter)));
    }

    // Sidechain type.
    bool typeChanged = false;
    if (sync.rateChanged || sync.linkFlip || pairDiffers (sc_eq_typeParameter, sc_eq_typeCh2Parameter, remembered.scType))
    {
        rememberPair (remembered.scType, sc_eq_typeParameter, sc_eq_typeCh2Parameter);
        // The new types are already remembered at this point, so comparing them again below would
        // find nothing; the flag carries the change to the bells, whose gains depend on it.
        typeChanged = true;
    }

    // Emphasis bells. The Soft switches are part of the test, so any change
    // of them (automation, presets, A/B) redesigns; the editor may also set a
    // remembered choice to -1 to force it.
    {
        // A forced -1 differs from every choice in the table, so the test below fires and the real
        // choice is stored again.
        const std::array<double, 2> lastChoice { { lastEmphasisChoice[0].load(), lastEmphasisChoice[1].load() } };

        if (sync.rateChanged || sync.linkFlip || typeChanged
            || pairDiffers (sc_peak_choiceParameter, sc_peak_choiceCh2Parameter, lastChoice)
            || pairDiffers (sc_peak_softParameter, sc_peak_softCh2Parameter, remembered.scSoft))
        {
            lastEmphasisChoice[0].store (valueOf (sc_peak_choiceParameter));
            lastEmphasisChoice[1].store (valueOf (sc_peak_choiceCh2Parameter));
            rememberPair (remembered.scSoft, sc_peak_softParameter, sc_peak_softCh2Parameter);

            const auto gain1 = bellGain (rawValueOf (sc_eq_typeParameter), isSwitchOn (sc_peak_softParameter));
            const auto gain2 = bellGain (rawValueOf (sc_eq_typeCh2Parameter), isSwitchOn (sc_peak_softCh2Parameter));
            const auto* bell1 = bellForChoice (valueOf (sc_peak_choiceParameter));
            const auto* bell2 = sync.linked ? bell1 : bellForChoice (valueOf (sc_peak_choiceCh2Parameter));

            // A choice without a bell installs nothing, and the section keeps the coefficients it
            // had.
            if (bell1 != nullptr)
                install (scEmphasis[0], peak (sync.rate, bell1->frequency, bell1->q, gain1));
            // While linked, channel 2 takes both bell and gain from channel 1: choice 3.5, type 0
            // and Soft on give both channels 1046 Hz, q 0.91 and gain 1.4125381.
            if (bell2 != nullptr)
                install (scEmphasis[1], peak (sync.rate, bell2->frequency, bell2->q, sync.linked ? gain1 : gain2));
        }
    }
}
