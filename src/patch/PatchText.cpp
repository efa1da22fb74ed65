#include "patch/PatchText.h"

#include "Parameters/GroupParamT.h"
#include "patch/PatchException.h"

#include <ostream>
#include <sstream>
#include <string_view>

namespace Patch {

namespace {

// The readers' line buffer holds 49 characters and the line end.
constexpr std::size_t s_maxLine = 49;

// Reads the text line by line from a position, as the patch files are read: a line longer than
// the buffer ends the reading for good.
class LineReader
{
public:
    explicit LineReader(const std::string& text) : _text(text) {}

    // The next line without its line feed (and without a carriage return before it); false at
    // the end of the text or once a line was too long.
    bool next(std::string_view& line)
    {
        if (_bFailed || _pos >= _text.size())
            return false;
        std::size_t end = _text.find('\n', _pos);
        const std::size_t lineEnd = end == std::string::npos ? _text.size() : end;
        if (lineEnd - _pos > s_maxLine) {
            _bFailed = true;
            return false;
        }
        line = std::string_view(_text).substr(_pos, lineEnd - _pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        _pos = end == std::string::npos ? _text.size() : end + 1;
        return true;
    }

    // `count` bytes as they stand; false when the text is shorter.
    bool take(std::size_t count, std::string& out)
    {
        if (_bFailed || _text.size() - _pos < count)
            return false;
        out.assign(_text, _pos, count);
        _pos += count;
        return true;
    }

    std::size_t position() const { return _pos; }
    void seek(std::size_t pos) { _pos = pos; }
    char peek() const { return _pos < _text.size() ? _text[_pos] : '\0'; }

private:
    const std::string& _text;
    std::size_t _pos = 0;
    bool _bFailed = false;
};

bool startsWith(std::string_view line, std::string_view key)
{
    return line.substr(0, key.size()) == key;
}

// As atol: the leading digits, up to the first other character.
std::uint32_t leadingNumber(std::string_view text)
{
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// One part record, or false when there is none (a missing key line, a part of another type).
bool readRecord(LineReader& reader, PatchText::PartRecord& record)
{
    std::string_view line;
    if (!reader.next(line) || !startsWith(line, "Part="))
        return false;
    record.name = std::string(line.substr(5));
    if (!reader.next(line) || !startsWith(line, "Type="))
        return false;
    const std::uint32_t type = leadingNumber(line.substr(5));
    if (!reader.next(line) || !startsWith(line, "Ver="))
        return false;
    record.version = leadingNumber(line.substr(4));
    if (!reader.next(line) || !startsWith(line, "Size="))
        return false;
    const std::uint32_t size = leadingNumber(line.substr(5));
    return type == 0 && reader.take(size, record.text);
}

}  // namespace

PatchText PatchText::parse(const std::string& text)
{
    PatchText patch;
    LineReader reader(text);
    std::string_view line;
    std::uint32_t count = 0;
    if (!reader.next(line) || !startsWith(line, "Patch="))
        throw PatchException("no patch header");
    patch.name = std::string(line.substr(6));
    count = 1;
    if (reader.peek() == 'V' && reader.next(line) && startsWith(line, "Ver="))
        patch.version = leadingNumber(line.substr(4));
    if (patch.version < 3)
        throw PatchException(patch.name + " (format version " + std::to_string(patch.version) + ")");
    if (reader.peek() == 'P' && reader.next(line) && startsWith(line, "Parts="))
        count = leadingNumber(line.substr(6));
    if (count > static_cast<std::uint32_t>(s_maxParts))
        throw PatchException(patch.name + " (" + std::to_string(count) + " parts)");

    // The Synth block runs up to the first record.
    const std::size_t synthStart = reader.position();
    std::size_t lineStart = synthStart;
    bool bFoundRecord = false;
    while (reader.next(line)) {
        if (startsWith(line, "Part=")) {
            bFoundRecord = true;
            break;
        }
        lineStart = reader.position();
    }
    if (bFoundRecord) {
        patch.synthBlock.assign(text, synthStart, lineStart - synthStart);
        reader.seek(lineStart);
        for (std::uint32_t i = 0; i < count; ++i) {
            PartRecord record;
            if (!readRecord(reader, record))
                break;
            patch.parts.push_back(std::move(record));
        }
    }
    if (patch.parts.empty())
        throw PatchException(patch.name + " (no parts)");
    return patch;
}

void PatchText::write(std::ostream& os, const std::string& name, const GroupParamT& synth,
                      const std::vector<const GroupParamT*>& parts, const std::vector<std::string>& partNames)
{
    // Numbers written as text, whatever the stream's locale.
    os << "Patch=" << name << "\nVer=" << std::to_string(s_currentVersion) << "\nParts=" << std::to_string(parts.size())
       << '\n';
    synth.writeText(os, true);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::ostringstream part;
        parts[i]->writeText(part, true);
        const std::string partText = part.str();
        os << "Part=" << (i < partNames.size() ? partNames[i] : std::string("Init")) << "\nType=0\nVer="
           << std::to_string(s_currentVersion) << "\nSize=" << std::to_string(partText.size()) << '\n'
           << partText;
    }
}

}  // namespace Patch
