#pragma once
// Printing the multi-lead strip: a still picture is taken, the paper feeds out of the printer,
// and the strip is kept as PDF (true size) and PNG in the prints folder, named with the
// patient and the time, with a "print" line in the event log.

#include "ecg/EKGHandler.h"
#include "ecg/EKGPrinting.h"
#include "platform/Component.h"
#include "platform/Handle.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace EKG {

// A name for the patient that is safe in a file name: letters, digits, '-' and '_' kept,
// every other run of bytes (separators, dots, blanks, non-ASCII) one '_', at most 40
// characters; "patient" when nothing is left.
std::string SafeFileNamePart(std::string_view patientName);

// "strip_<patient>_<YYYYMMDD-HHMMSS>" in UTC.
std::string PrintFileStem(std::string_view patientName, std::chrono::system_clock::time_point when);

// The line printed above the strip: the patient (when named), the rhythm, the heart rate
// (when above 0, rounded) and the time in UTC, four blanks apart.
std::string PrintHeader(std::string_view patientName, std::string_view rhythm, float heartRate,
                        std::chrono::system_clock::time_point when);

class EKGPrintOut : public platform::Component {
public:
    EKGPrintOut();

    platform::Handle<EKGHandler> handler;
    platform::Handle<EKGPrinting> printer;
    std::filesystem::path folder;             // where prints are kept; created when missing
    std::function<std::string()> patientName; // the active patient; none: "patient"
    int pxPerMm = 10;                         // resolution of the PNG

    // Takes a still picture, starts the feed and saves it; the PDF's path, or nothing when
    // it could not be saved (logged).
    std::optional<std::filesystem::path> Print();
    // Saves the handler's last still picture; the PDF's path, or nothing (logged).
    std::optional<std::filesystem::path> Save();
};

} // namespace EKG
