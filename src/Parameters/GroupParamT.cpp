#include "Parameters/GroupParamT.h"

#include "Parameters/NumberText.h"
#include "common/Assert.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <istream>
#include <ostream>

namespace {

// Lines of a text block are read into a fixed buffer per thread: 49 characters and the terminator.
// A longer line puts the stream into its failed state, which ends the current loop.
constexpr std::streamsize s_lineBufferSize = 50;

char* lineBuffer()
{
    thread_local char s_buffer[s_lineBufferSize];
    return s_buffer;
}

// Reads one line into buf without its newline and a trailing carriage return; answers its length,
// or -1 when no line could be read (end of stream, failed stream, line too long).
int readLine(std::istream& is, char* buf)
{
    is.getline(buf, s_lineBufferSize);
    if (is.fail())
        return -1;
    std::size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] == '\r')
        buf[--n] = '\0';
    return static_cast<int>(n);
}

// The float steps written after a value's position ("0.7937005162~1"); 0 when there are none.
int storedSteps(std::string_view text)
{
    const std::size_t at = text.find('~');
    int steps = 0;
    if (at != std::string_view::npos)
        std::from_chars(text.data() + at + 1, text.data() + text.size(), steps);
    return steps;
}

}  // namespace

GroupParamT::GroupParamT(GroupParamT* pParent, std::string name, std::initializer_list<ParameterBase*> params)
    : _params(params), _pParent(pParent), _name(std::move(name))
{}

GroupParamT::GroupParamT(GroupParamT* pParent, std::string name, std::vector<ParameterBase*> params)
    : _params(std::move(params)), _pParent(pParent), _name(std::move(name))
{}

GroupParamT::~GroupParamT() = default;

void GroupParamT::addGroup(GroupParamT* pChild)
{
    SOLVANE_ASSERT(pChild != nullptr && pChild->getParent() == this);
    _groups.push_back(pChild);
}

void GroupParamT::setLockedAll(bool bLocked)
{
    for (ParameterBase* p : _params)
        p->setLocked(bLocked, false);
    for (GroupParamT* g : _groups)
        g->setLockedAll(bLocked);
}

void GroupParamT::resetAll(ParameterBase::ResetKind kind, const ParamChangeContext* pContext)
{
    for (ParameterBase* p : _params)
        p->reset(kind, pContext);
    for (GroupParamT* g : _groups)
        g->resetAll(kind, pContext);
}

void GroupParamT::randomiseAll(RandomSource& source, const ParamChangeContext* pContext)
{
    for (ParameterBase* p : _params)
        p->randomise(source, pContext);
    for (GroupParamT* g : _groups)
        g->randomiseAll(source, pContext);
}

void GroupParamT::addParamListener(ParameterBase* pParam, ParamGroupListener* pListener)
{
    if (_pParent != nullptr)
        _pParent->addParamListener(pParam, pListener);
}

void GroupParamT::removeParamListener(ParameterBase* pParam, ParamGroupListener* pListener)
{
    if (_pParent != nullptr)
        _pParent->removeParamListener(pParam, pListener);
}

std::vector<ParamGroupListener*> GroupParamT::getParamListeners(const ParameterBase* pParam) const
{
    return _pParent != nullptr ? _pParent->getParamListeners(pParam) : std::vector<ParamGroupListener*>{};
}

bool GroupParamT::matchesHeader(std::string_view line, bool bRelaxed) const
{
    const std::string_view name = _name;
    if (bRelaxed) {
        // Only the part of the name from its last blank on counts; the part before it may differ
        // but must have the same length.
        const std::size_t p = name.rfind(' ');
        if (p != std::string_view::npos && p >= 1) {
            const std::string_view tail = name.substr(p);
            return line.size() >= 4 + p + tail.size() && line.substr(4 + p, tail.size()) == tail;
        }
    }
    // "*** " + n characters + " ***": the n characters must begin the group's name. A line too
    // short to hold the frame names nothing and matches nothing.
    if (line.size() < 8)
        return false;
    const std::size_t n = line.size() - 8;
    return n <= name.size() && line.substr(4, n) == name.substr(0, n);
}

bool GroupParamT::readHeader(std::istream& is, LoadContext& lc)
{
    char* buf = lineBuffer();
    for (;;) {
        const int n = readLine(is, buf);
        if (n < 0)
            return false;
        if (n >= 4 && std::memcmp(buf, "*** ", 4) == 0)
            return matchesHeader(std::string_view(buf, static_cast<std::size_t>(n)), lc.relaxedHeader);
    }
}

void GroupParamT::readValues(std::istream& is, LoadContext& lc)
{
    lc.values.clear();
    if (_params.empty())
        return;
    if (!is.eof()) {
        char* buf = lineBuffer();
        while (!is.fail() && is.peek() != '*') {
            // The name runs up to the next "=", across line ends when a line has none; a line that
            // starts with "=" reads no name and fails the stream.
            is.get(buf, s_lineBufferSize, '=');
            if (is.fail())
                break;
            std::string name(buf, static_cast<std::size_t>(is.gcount()));
            const int n = readLine(is, buf);
            if (n < 0)
                break;
            const std::string_view valueText(buf, static_cast<std::size_t>(n));
            const std::string_view number =
                !valueText.empty() && valueText[0] == '=' ? valueText.substr(1) : valueText;
            LoadContext::Entry& entry = lc.values[std::move(name)];
            entry.value = static_cast<float>(NumberText::parseLeading(number));
            entry.steps = storedSteps(number);
            entry.bLocked = !valueText.empty() && valueText.back() == '!';
            if (is.eof())
                break;
        }
        // A damaged line ends this group's values, not the whole read.
        if (is.fail())
            is.clear();
    }
    if (!lc.values.empty())
        applyValues(lc);
}

void GroupParamT::readChildGroups(std::istream& is, LoadContext& lc)
{
    for (GroupParamT* g : _groups) {
        if (g->readHeader(is, lc)) {
            g->readValues(is, lc);
            g->readChildGroups(is, lc);
        }
    }
}

void GroupParamT::applyValues(LoadContext& lc)
{
    for (ParameterBase* p : _params) {
        auto it = lc.values.find(p->getName());
        if (it == lc.values.end())
            continue;
        // A stored value is a value from outside: not finite leaves the parameter as it is, outside
        // 0..1 is clamped.
        float n = 0.0f;
        if (ParameterBase::sanitiseExternal(it->second.value, n)) {
            p->setNormalised(n, lc.context, lc.version);
            p->applyStoredSteps(it->second.steps, lc.context);
        }
        // A load sets locks but never clears them.
        if (it->second.bLocked)
            p->setLocked(true, false);
        lc.values.erase(it);
    }
}

bool GroupParamT::readText(std::istream& is, LoadContext& lc)
{
    if (!readHeader(is, lc))
        return false;
    readValues(is, lc);
    readChildGroups(is, lc);
    return true;
}

void GroupParamT::writeText(std::ostream& os, bool bWithLocks) const
{
    os << "*** " << _name << " ***\n";
    for (const ParameterBase* p : _params) {
        const ParameterBase::StoredPosition stored = p->getStoredPosition();
        os << p->getName() << '=' << NumberText::formatG10(static_cast<double>(stored.normalised));
        // A value no position maps onto carries its float steps; readers that know nothing of
        // them read the number before them.
        if (stored.steps != 0)
            os << '~' << std::to_string(stored.steps);
        if (bWithLocks && p->isLocked())
            os << '!';
        os << '\n';
    }
    for (const GroupParamT* g : _groups)
        g->writeText(os, bWithLocks);
    // Writers of the surrounding text rely on the stream's precision of ten digits.
    os.precision(10);
}

int GroupParamT::getParamCount() const
{
    int count = _paramCount.load(std::memory_order_relaxed);
    if (count == 0) {
        count = static_cast<int>(_params.size());
        for (const GroupParamT* g : _groups)
            count += g->getParamCount();
        _paramCount.store(count, std::memory_order_relaxed);
    }
    return count;
}

void GroupParamT::revertAll(const ParamChangeContext* pContext)
{
    for (ParameterBase* p : _params)
        p->revert(pContext);
    for (GroupParamT* g : _groups)
        g->revertAll(pContext);
}

bool GroupParamT::isMostlyLocked() const
{
    std::size_t locked = 0;
    for (const ParameterBase* p : _params)
        locked += p->isLocked() ? 1 : 0;
    return locked > _params.size() / 2;
}

void GroupParamT::refreshUI(UpdateContext uc)
{
    for (ParameterBase* p : _params)
        p->refreshUI(uc);
    for (GroupParamT* g : _groups)
        g->refreshUI(uc);
}

int GroupParamT::assignHostIndices(int base)
{
    for (ParameterBase* p : _params)
        p->setHostIndex(base++);
    for (GroupParamT* g : _groups)
        base = g->assignHostIndices(base);
    return base;
}

ParameterBase* GroupParamT::getParamAt(int index) const
{
    if (index < 0)
        return nullptr;
    if (index < static_cast<int>(_params.size()))
        return _params[static_cast<std::size_t>(index)];
    index -= static_cast<int>(_params.size());
    for (const GroupParamT* g : _groups) {
        const int count = g->getParamCount();
        if (index < count)
            return g->getParamAt(index);
        index -= count;
    }
    return nullptr;
}

ParameterBase* GroupParamT::findParam(std::string_view name) const
{
    for (ParameterBase* p : _params)
        if (name == p->getName())
            return p;
    return nullptr;
}

GroupParamT* GroupParamT::findGroup(std::string_view name) const
{
    for (GroupParamT* g : _groups)
        if (name == g->getName())
            return g;
    return nullptr;
}
