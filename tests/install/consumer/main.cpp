// Uses the installed engine: the built-in "Normal Sinus" rhythm, one second of
// lead II at 1 ms steps.
#include <cmath>
#include <cstdio>

#include "ekgcore/Generator.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/Rhythms.h"

int main() {
    const auto rhythm = EKGCore::Rhythms::NormalSinus();
    EKGCore::Generator generator({{EKGCore::EKGLeadPresets::LeadII()}}, rhythm);
    const auto rows = generator.GetVoltages(1000, 1);
    if (rows.size() != 1 || rows[0].size() != 1000) {
        std::fprintf(stderr, "unexpected shape\n");
        return 1;
    }
    double peak = 0.0;
    for (double v : rows[0]) {
        if (!std::isfinite(v)) {
            std::fprintf(stderr, "non-finite sample\n");
            return 1;
        }
        peak = std::fmax(peak, std::fabs(v));
    }
    // Within a second the default sinus rhythm has drawn its first complex.
    if (peak < 20.0) {
        std::fprintf(stderr, "no complex in the first second (peak %.3f)\n", peak);
        return 1;
    }
    std::printf("ok %s: %zu samples, peak %.3f\n", rhythm.Name.c_str(), rows[0].size(), peak);
    return 0;
}
