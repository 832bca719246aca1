#include "ekgcore/EKGTimingGlobalStruct.h"

#include "ekgcore/Exceptions.h"

namespace EKGCore {

namespace {
const EKGData::RhythmProperties& need(const EKGData::RhythmProperties* p) {
    if (!p) throw InvalidOperationException("The global variables have not been properly instantiated");
    return *p;
}
} // namespace

EKGTimingGlobalStruct::EKGTimingGlobalStruct(EKGData::RhythmProperties* props) : Props(props) {
    if (Props) TpTime = Tp();
}

double EKGTimingGlobalStruct::RR() const {
    const auto& p = need(Props);
    return 60.0 / (p.RateProp().Value() * p.ARModProp().Value()) * 1000.0;
}

double EKGTimingGlobalStruct::Tp() const {
    const auto& p = need(Props);
    return RR() - p.PrProp().Value() - p.StProp().Value();
}

} // namespace EKGCore
