#include "monitor/WaveformReader.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

// Lines as a text reader yields them: ended by "\n", "\r\n" or a lone "\r"; no empty
// line after a final line break.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(std::move(current));
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Decimal text (an optional sign, digits, point, exponent) as a finite float.
bool ParseFloat(std::string_view text, float& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// "m:ss.fff" (or "h:mm:ss.fff") as seconds. The minutes count: a recording longer than a
// minute keeps rising time stamps instead of starting again at 0 each minute.
bool ParseClockTime(std::string_view text, float& out) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    double total = 0.0;
    while (true) {
        const auto next = text.find(':');
        const std::string_view part = text.substr(0, next);
        float value = 0.0f;
        if (!ParseFloat(part, value)) return false;
        if (next == std::string_view::npos) {
            total += value;
            break;
        }
        if (value < 0.0f || value != std::floor(value)) return false;
        total = (total + value) * 60.0;
        text.remove_prefix(next + 1);
    }
    out = static_cast<float>(total);
    return std::isfinite(out);
}

[[noreturn]] void Fail(const std::string& source, std::size_t lineNumber, const std::string& what) {
    throw WaveformReadException(source + ", line " + std::to_string(lineNumber) + ": " + what);
}

} // namespace

std::string WaveformReadException::FullText() const {
    return std::string("WaveformReadException: ") + what();
}

std::vector<std::string> WaveformReader::Tokenize(const std::string& line) {
    std::vector<std::string> tokens;
    std::string current;
    for (const char c : line) {
        if (c == '\r' || c == '\n' || c == '\'' || c == ',') {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

void WaveformReader::ReadRange(std::vector<float>& data, std::vector<float>& timeStamp,
                               const std::filesystem::path& file, int from, int to, const std::string& columnLabel,
                               int /*upSampleScalar*/) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw WaveformReadException("Could not open the waveform file " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw WaveformReadException("Could not read the waveform file " + file.string());
    ReadRangeFromText(data, timeStamp, text.str(), from, to, columnLabel, file.string());
}

void WaveformReader::ReadRangeFromText(std::vector<float>& data, std::vector<float>& timeStamp,
                                       const std::string& rawText, int from, int to, const std::string& columnLabel,
                                       const std::string& sourceName) {
    std::string_view textView{rawText};
    // Editors on some systems put a byte-order mark in front of the header.
    if (textView.starts_with("\xEF\xBB\xBF")) textView.remove_prefix(3);
    const std::vector<std::string> lines = SplitLines(std::string(textView));

    const std::size_t firstKept = timeStamp.size();
    // Time stamps become relative to the first kept row, also when reading stops early,
    // so that what was read stays consistent.
    struct Rebase {
        std::vector<float>& stamps;
        std::size_t first;
        ~Rebase() {
            if (stamps.size() <= first) return;
            const float origin = stamps[first];
            for (std::size_t i = first; i < stamps.size(); ++i) stamps[i] -= origin;
        }
    } rebase{timeStamp, firstKept};

    if (lines.empty()) throw WaveformReadException(sourceName + " is empty: it has no header line");

    const std::vector<std::string> header = Tokenize(lines[0]);
    std::size_t column = 1;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == columnLabel) {
            column = i;
            break;
        }
    }

    bool plainSeconds = false;
    if (lines.size() > 1) {
        const std::vector<std::string> units = Tokenize(lines[1]);
        plainSeconds = !units.empty() && units[0] == "sec";
    }

    int row = 0;
    for (std::size_t lineIndex = 2; lineIndex < lines.size(); ++lineIndex) {
        if (row > to) break;
        const std::vector<std::string> tokens = Tokenize(lines[lineIndex]);
        // A blank line is no row; counting it would shift every later row and, inside the
        // range, end the reading.
        if (tokens.empty()) continue;
        const int thisRow = row++;
        if (thisRow < from) continue;

        const std::size_t lineNumber = lineIndex + 1;
        float time = 0.0f;
        if (plainSeconds) {
            if (!ParseFloat(tokens[0], time)) Fail(sourceName, lineNumber, "time '" + tokens[0] + "' is not a number");
        } else if (!ParseClockTime(tokens[0], time)) {
            Fail(sourceName, lineNumber, "time '" + tokens[0] + "' is not minutes:seconds");
        }
        if (column >= tokens.size())
            Fail(sourceName, lineNumber, "the row has no column " + std::to_string(column + 1));
        float sample = 0.0f;
        if (!ParseFloat(tokens[column], sample))
            Fail(sourceName, lineNumber, "sample '" + tokens[column] + "' is not a number");
        timeStamp.push_back(time);
        data.push_back(sample);
    }
}
