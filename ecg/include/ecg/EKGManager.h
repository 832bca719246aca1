#pragma once
// The one current rhythm of the device and its heart rate, held once for the process.
//
// The monitor control writes the heart rate, the patient logic replaces the whole
// definition, the tuning controls change single properties; the heart trace and the
// multi-lead strip listen to OnDefinitionChanged and rebuild their generators from
// waveDefinition(). Replacing the whole definition raises only OnDefinitionReplaced (the
// generators see it at the next raised change or when they read waveDefinition()
// themselves); what hangs on the rhythm's flags, such as a pulseless rhythm's flat pulse
// wave, follows it at once.

#include "ecg/EKGDefinition.h"
#include "ekgcore/WaveDefinition.h"
#include "ekgcore/WaveProperty.h"
#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Handle.h"

#include <memory>
#include <utility>
#include <vector>

namespace platform {
class Scene;
}

class EKGManager : public platform::Component {
public:
    // Property values by handle, applied in this order.
    using PropertyUpdates = std::vector<std::pair<EKGCore::WaveProperty, double>>;

    // The first manager constructed registers itself and loads "Normal Sinus"; a later one
    // (while the first is alive) removes its own node once created.
    EKGManager();
    void OnCreate() override;

    // Raised (sender: the registered instance, null when none is alive) after a property of
    // the current definition changed. Subscribers unsubscribe before they go away.
    static platform::Event<EKGManager*>& OnDefinitionChanged();
    // Raised (same sender) after the whole definition was replaced, by ekgDefinition() or
    // UpdateRhythms(definition); for what depends on the rhythm's flags (a pulseless rhythm
    // flattens the pulse wave) rather than on the generator, which follows the next change.
    static platform::Event<EKGManager*>& OnDefinitionReplaced();

    // The registered instance, null when none is alive.
    static EKGManager* Instance();
    // The registered instance; when none is alive, a node "EKGManager" carrying a new
    // manager is created in scene and that manager is returned.
    static EKGManager* Instance(platform::Scene& scene);

    // The current definition, shared (not copied); may be null when the patient logic
    // stores an absent definition. Writing raises OnDefinitionReplaced only.
    static std::shared_ptr<EKG::EKGDefinition> ekgDefinition();
    static void ekgDefinition(std::shared_ptr<EKG::EKGDefinition> definition);

    // The current definition as an engine record; "Normal Sinus" while none is held.
    static EKGCore::WaveDefinition waveDefinition();
    // Replaces the current definition with one loaded from the record; OnDefinitionReplaced.
    static void waveDefinition(const EKGCore::WaveDefinition& definition);

    static float heartRate();
    // A different value is stored and written as the definition's "Rate" (one event);
    // the value it already has changes nothing.
    static void heartRate(float value);

    // Whether writing "Rate" also fits the rhythm's PR, ST and T to the new rate
    // (EKGCore::RateUpdates), relative to the definition as it was stored; on by default.
    // Off for a controller that sends definitions already tuned to their rate.
    static bool adaptIntervalsToRate();
    static void adaptIntervalsToRate(bool on);

    // The current definition as it was stored, before rate writes adapted its intervals
    // (the current one itself when none has); for telling whether a definition received
    // again is the same rhythm.
    static std::shared_ptr<EKG::EKGDefinition> authoredDefinition();

    // Replaces the current definition; OnDefinitionReplaced only.
    static void UpdateRhythms(const EKGCore::WaveDefinition& definition);
    // Sets one property (replaced in place, or appended when the definition lacks it);
    // one event. Without a current definition "Normal Sinus" is loaded first. "Rate" is
    // written with the intervals that follow it (see adaptIntervalsToRate), always from
    // the definition as stored, so rates set one after another do not drift; any other
    // property makes the definition as it now is the new base.
    static void UpdateRhythms(const EKGCore::WaveProperty& prop, double value);
    // Sets several properties: names the definition has keep their positions, the others
    // are appended in the given order; one event.
    static void UpdateRhythms(const PropertyUpdates& updateValue);

    // Forgets the definition, the heart rate and the registration, as at process start
    // (for a test or a restart of every screen). Subscribers stay.
    static void ResetState();

private:
    struct State {
        platform::Handle<EKGManager> instance;
        std::shared_ptr<EKG::EKGDefinition> definition;
        float heartRate = 0;
        bool adaptIntervals = true;
        // The stored definition before rate writes, and the one it belongs to.
        std::shared_ptr<EKG::EKGDefinition> authored;
        std::shared_ptr<EKG::EKGDefinition> authoredFor;
    };
    static State& state();
    static std::shared_ptr<EKG::EKGDefinition> LoadNormalSinus();
    static EKG::EKGDefinition& RequireDefinition();
    static void RaiseChanged();
    static void WriteRate(double value);

    bool m_duplicate = false;
};
