// Uses the installed engine: one second of lead II at 1 ms steps.
#include <cmath>
#include <cstdio>

#include "ekgcore/Generator.h"
#include "ekgcore/Leads/EKGLeadPresets.h"

int main() {
    EKGCore::Generator generator({{EKGCore::EKGLeadPresets::LeadII()}});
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
    std::printf("ok %zu samples, peak %.3f\n", rows[0].size(), peak);
    return 0;
}
