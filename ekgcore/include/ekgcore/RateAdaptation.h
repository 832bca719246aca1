#pragma once
// A heart rate set from outside a rhythm definition, and the intervals that follow it.
//
// A definition is authored at its own "Rate" (the catalogue default when it names none).
// Writing another rate alone keeps every interval: at twice the rate the QT interval stays
// as long and the next P lands on the T wave. The adaptation here corrects the intervals to
// the new rate, relative to the authored one:
//
//  - QT (QRS onset to T end: `St` + `T`) follows Bazett's correction, QT = QTc * sqrt(RR),
//    so the rhythm keeps its own QTc at every rate. The QRS keeps its width; the ST segment
//    (`St` - `Qrs`) and the T wave (`T`) share the change in one proportion.
//  - PR (`Pr`) follows the rate a little, PR * (RR / RR0)^(1/4). A normal PR stays within
//    120..200 ms except that, when the rate is raised and the next P would start before
//    the T wave ends, it gives way down to 90 ms (the shortest normal PR at high rates). A
//    prolonged PR (over 200 ms) stays prolonged, a short one (under 120 ms: junctional,
//    pre-excitation) is kept. The P wave (`P`) shortens with its PR.
//  - A long QT (QTc over 480 ms at the authored rate, Conducted) limits the rate: above the
//    fastest rate whose cycle still holds the corrected QT, a T-P segment of 30 ms and a
//    PR of 90 ms, "Rate" is written as that rate (Long QT: about 106 per minute).
//
// Which rhythms adapt (`RateResponseOf`):
//  - Conducted: visible atrial activity (`PH` > 0, `P` > 0, `PSuccess` < 1) conducted one
//    to one from one atrial clock (`VRatio` = 1, `ARMod` = 1, `CConduction` > 0,
//    `RConduction` < 1): sinus, atrial, junctional and atrially paced rhythms, the
//    conduction delays and blocks that still conduct, the infarcts. QT and PR adapt.
//  - VentricularPaced: paced ventricles without visible atria (`PH` = 0, `VpAmp` > 0,
//    `VRatio` = 1, `ARMod` = 1). The paced QT adapts the same way; the PR is only the
//    hidden delay from the engine's atrial tick to the spike and takes the gentle term.
//  - Blocked: an n:1 AV block on the atrial clock (`AtrialClock` 1, `AVRefractory` > 0,
//    `ARMod` = n >= 2, `VRatio` = 1, no random or counted conduction loss, visible P): "Rate"
//    is the ventricular rate and the P waves come n times as fast. QT and PR adapt as for
//    Conducted, and `AVRefractory` is set to end halfway between the (n-1)th and the nth P
//    after a conducted one, so the block stays n:1 at every rate. The atrial rate goes no
//    higher than 200 per minute: a faster set rate gives 200 / n (100 for 2:1, 67 for 3:1).
//  - Flutter: opted in with `FlutterConduction` 1 (a flutter whose ventricles keep their own
//    clock, `VRatio` < 1, `ARMod` > 1). "Rate" stays the ventricular rate; the conduction
//    ratio follows it: the authored one while the flutter waves stay within 250..350 per
//    minute, else the one of 2:1, 3:1, 4:1 nearest 300 (`ARMod`, `VRatio`, the wave's
//    length `P` with its cycle; the flutter rate clamped to that range where no whole ratio
//    reaches it). QT adapts as above.
//  - Fixed: everything else (fibrillation, flutter, tachycardias and escape rhythms
//    without visible P, dissociated atria and ventricles, asystole): only "Rate" changes.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ekgcore/WaveDefinition.h"

namespace EKGCore {

enum class RateResponse { Fixed, Conducted, VentricularPaced, Blocked, Flutter };

// A rhythm's values by property name; the catalogue default stands in for a name the
// definition leaves out.
class AuthoredValues {
public:
    // From (name, value) pairs; a later pair of a name overrides an earlier one, as when
    // the engine loads them in order.
    explicit AuthoredValues(const std::vector<std::pair<std::string, double>>& values);
    // From an engine record (a property without a value takes its DefaultValue()).
    explicit AuthoredValues(const WaveDefinition& definition);

    double operator[](const std::string& name) const;

private:
    std::vector<std::pair<std::string, double>> m_values;
};

RateResponse RateResponseOf(const AuthoredValues& values);

// The values to write into a definition authored as `authored` when `rate` is set: always
// "Rate" first (for Blocked and a long QT, no more than their limits allow); with `adapt`, the
// adapted intervals of its class after it ("Pr", "P", "St", "T" for Conducted; "Pr", "St",
// "T" for VentricularPaced; as Conducted and "AVRefractory" for Blocked; "ARMod", "VRatio",
// "P", "St", "T" for Flutter). A rate or an authored
// rate that is not above 0 (or not finite) changes "Rate" only.
std::vector<std::pair<std::string, double>> RateUpdates(const AuthoredValues& authored, double rate, bool adapt);

// Sets `rate` in the definition as the monitor does: every update of RateUpdates written
// over the definition's entries of that name (all of them), or appended when it has none.
void ApplyRate(WaveDefinition& definition, double rate, bool adapt);

} // namespace EKGCore
