#pragma once
// The instructor's commands on standard input, one a line (docs/scenario.md):
//
//   state PATIENT KEY=VALUE ...       change a patient's clinical state now
//   treat PATIENT SWITCH=on|off ...   switch a patient's treatments
//   shock yes|no [PATIENT]            the AED's decision
//   loadtime SECONDS                  how long the devices take to print the 12-lead
//   raw RPC FILE [DEVICE]             FILE's bytes, unchanged, as the payload of RPC
//   quit                              end the run
//
// Words are separated by blanks; double quotes keep blanks in a word, also after KEY=
// (rhythm="Sinus Tachycardia"); \" and \\ inside quotes stand for " and \. A word starting
// with # begins a comment.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace instructor {

struct StateCommand {
    std::string patient;
    std::vector<std::pair<std::string, std::string>> keys; // in line order
};
struct TreatCommand {
    std::string patient;
    std::vector<std::pair<std::string, bool>> switches;
};
struct ShockCommand {
    bool shock = false;
    std::optional<std::string> patient;
};
struct LoadTimeCommand {
    float seconds = 10;
};
struct RawCommand {
    std::string rpc; // one of RawRpcNames()
    std::string file;
    std::optional<std::string> device; // RpcSetCharactersToLoadForDevice only
};
struct QuitCommand {};

using Command = std::variant<StateCommand, TreatCommand, ShockCommand, LoadTimeCommand, RawCommand, QuitCommand>;

class CommandError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The remote calls that carry a serialised record, which `raw` may send.
const std::vector<std::string_view>& RawRpcNames();

// Splits a line into words; CommandError for an unclosed quote.
std::vector<std::string> SplitWords(std::string_view line);

// Nothing for a blank or comment line; CommandError (saying what is wrong) otherwise.
std::optional<Command> ParseCommand(std::string_view line);

} // namespace instructor
