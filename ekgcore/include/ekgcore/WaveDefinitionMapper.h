#pragma once

#include "ekgcore/WaveDefinition.h"
#include "nrbf/Model.h"

namespace EKGCore {

// Maps serialised rhythm records ([MS-NRBF] object model) onto the engine's own.
// Members are found by name (auto-property backing fields included); anything of
// the wrong shape is an nrbf::ShapeError.
class WaveDefinitionMapper {
public:
    // Which of a definition's key texts the stream left null. The record itself
    // reads them as empty texts; a catalogue refuses them as keys.
    struct NullKeys {
        bool Name = false;
        bool Category = false;
    };

    // A WaveDefinition instance. Null texts read as empty, a null Props array as
    // no properties.
    static WaveDefinition FromObject(const nrbf::Object& wave, NullKeys* nullKeys = nullptr);
    // A WavePropertyDefinition instance; a null Name reads as empty (and so names
    // no property).
    static WavePropertyDefinition PropertyFromObject(const nrbf::Object& property);
    // The root object of a whole stream, which must be a WaveDefinition.
    static WaveDefinition FromDocument(const nrbf::Document& document, NullKeys* nullKeys = nullptr);
};

} // namespace EKGCore
