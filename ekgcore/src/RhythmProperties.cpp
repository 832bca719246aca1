/*
 * Runs initProp on the member behind each entry of the property table, plain and seed alike.
 */
#include "ekgcore/EKGData/RhythmProperties.h"

namespace EKGCore::EKGData {

RhythmProperties::RhythmProperties() {
#define EKG_PROPERTY(NAME, LABEL, MINV, MAXV, DEF) initProp(m_##NAME);
#define EKG_SEED_PROPERTY(NAME, LABEL, MINV, MAXV, DEF, HAS_RANDOM) initProp(m_##NAME);
#include "ekgcore/EKGData/RhythmPropertyTable.def"
}

} // namespace EKGCore::EKGData
