/*
 * Owns an EKG built from a lead layout and loads rhythm definitions into it. The constructors that
 * take a rhythm build the EKG first, then go through UpdateRhythm.
 */
#include "ekgcore/Generator.h"

#include <stdexcept>
#include <utility>

namespace EKGCore {

Generator::Generator(const LeadLayout& layout) : ekg_(std::make_unique<EKG>(layout)) {}

Generator::Generator(const LeadLayout& layout, const WaveDefinition& rhythm) : Generator(layout) {
    UpdateRhythm(rhythm);
}

Generator::Generator(const LeadLayout& layout, std::shared_ptr<const WaveDefinition> rhythm) : Generator(layout) {
    UpdateRhythm(std::move(rhythm));
}

void Generator::UpdateRhythm(const WaveDefinition& definition) {
    UpdateRhythm(std::make_shared<const WaveDefinition>(definition));
}

void Generator::UpdateRhythm(std::shared_ptr<const WaveDefinition> definition) {
    if (!definition) throw std::invalid_argument("UpdateRhythm needs a rhythm definition");
    // Loading comes before the pointer is stored, so if it throws, loadedDefinition_ still holds
    // the previous definition.
    ekg_->LoadValuesFromWaveDefinition(*definition);
    loadedDefinition_ = std::move(definition);
}

} // namespace EKGCore
