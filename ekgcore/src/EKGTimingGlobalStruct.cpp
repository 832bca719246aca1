/*
 * Computes TpTime once at construction when rhythm properties are given; with null properties that
 * step is skipped, leaving throwUninstantiated to report missing globals.
 */
#include "ekgcore/EKGTimingGlobalStruct.h"

#include "ekgcore/Exceptions.h"

namespace EKGCore {

EKGTimingGlobalStruct::EKGTimingGlobalStruct(EKGData::RhythmProperties* props) : Props(props) {
    if (Props) TpTime = Tp();
}

void EKGTimingGlobalStruct::throwUninstantiated() {
    throw InvalidOperationException("The global variables have not been properly instantiated");
}

} // namespace EKGCore
