/*
 * Checks the log lines written when a host call throws, from single numbers up to the guarded
 * call. Pointers, codes, decimals and floats each have a fixed text form; formatLine joins such
 * fields with tabs behind the date, a number and the label, and guardHostEntryT runs a callable
 * and logs through an output stream only when it throws. Lines with a given date are compared
 * whole, while the guard's own lines are matched behind their date and time. The last test covers
 * a separate sink that appends stack frames to a string for as long as it is attached.
 */
#include "plugin/HostEntryLog.h"
#include "plugin/LogLineMatch.h"
#include "plugin/StackDumpSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>

using Synth::HostEntry;
namespace HostEntryLog = Synth::HostEntryLog;
namespace LogFormat = Synth::LogFormat;

namespace {

// The append functions add to a string of the caller. Starting from an empty one makes the result
// exactly what a single call adds.
template <typename FnT> std::string formatted(FnT&& append)
{
    std::string text;
    append(text);
    return text;
}

}  // namespace

TEST(LogFormatTest, NumberForms)
{
    // Pointers always take 16 upper-case digits: the ten digits of 0x12AB00CDEF get six zeros in
    // front.
    EXPECT_EQ(formatted([](auto& t) { LogFormat::appendPointer(t, std::uint64_t{0}); }), "0000000000000000");
    EXPECT_EQ(formatted([](auto& t) { LogFormat::appendPointer(t, std::uint64_t{0x12ab00CDEFull}); }),
              "00000012AB00CDEF");
    EXPECT_EQ(formatted([](auto& t) { LogFormat::appendPointer(t, ~std::uint64_t{0}); }), "FFFFFFFFFFFFFFFF");

    // Codes are lower case and unpadded, unlike pointers. The first two have the top bit set and
    // must still print as unsigned values, without a sign.
    EXPECT_EQ(formatted([](auto& t) { LogFormat::appendCodeHex(t, 0xC0000005u); }), "c0000005");
    EXPECT_EQ(formatted([](auto& t) { LogFormat::appendCodeHex(t, 0x80000002u); }), "80000002");
    EXPECT_EQ(formatted([](auto& t) { LogFormat::appendCodeHex(t, 1u); }), "1");

    // The smallest value has no positive counterpart in 64 bits, so negating it before printing
    // its digits would overflow.
    EXPECT_EQ(
        formatted([](auto& t) { LogFormat::appendDecimal(t, std::numeric_limits<std::int64_t>::min()); }),
        "-9223372036854775808");
}

TEST(LogFormatTest, FloatsTakeTheDefaultStreamForm)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        {0.25f, "0.25"},
        {0.0f, "0"},
        {1.0f, "1"},
        {-3.5f, "-3.5"},
        {1.0f / 3, "0.333333"},
        {123456.0f, "123456"},
        {1234567.0f, "1.23457e+06"},
        {1e-7f, "1e-07"},
        {0.0001f, "0.0001"},
        {0.00001f, "1e-05"},
    };
    // Each expected text is first checked against a real stream, then against appendFloat, which
    // ties the two forms together. The default is six significant digits: 1234567 becomes
    // 1.23457e+06, and 0.0001 stays plain while 0.00001 turns to 1e-05.
    for (const auto& c : cases) {
        std::ostringstream stream;
        stream << c.value;
        EXPECT_EQ(stream.str(), c.text) << "stream form of the case";
        EXPECT_EQ(formatted([&](auto& t) { LogFormat::appendFloat(t, c.value); }), c.text);
    }
}

TEST(LogFormatTest, LocalDateTimeIsDateThenTime)
{
    // The current time is unknown here, so only the shape of the text is checked.
    EXPECT_TRUE(LogLineMatch::isDateTime(LogFormat::localDateTime())) << LogFormat::localDateTime();
}

TEST(HostEntryLogTest, LinesOfTheFourEntries)
{
    const std::string t = "2026-12-14 18:00:00";
    void* pTag = reinterpret_cast<void*>(std::uintptr_t{0xABCDEF0123ull});

    // The argument types choose the form of each field: -5000000000 needs the 64-bit type, and the
    // void* is written as a padded pointer.
    EXPECT_EQ(HostEntryLog::formatLine(t, 3, HostEntry::Dispatcher, "bad chunk", std::int32_t{-24},
                                       std::int32_t{7}, std::int64_t{-5000000000}, pTag, 0.5f),
              t + "\t3\tException!\tbad chunk\tdispatcher:\t-24\t7\t-5000000000\t000000ABCDEF0123\t0.5\n");
    // A null message changes the label to "SEH Exception!" and drops the message field altogether,
    // so the entry name follows at once.
    EXPECT_EQ(HostEntryLog::formatLine(t, 0, HostEntry::Dispatcher, nullptr, std::int32_t{12},
                                       std::int32_t{0}, std::int64_t{0}, static_cast<void*>(nullptr),
                                       44100.0f),
              t + "\t0\tSEH Exception!\tdispatcher:\t12\t0\t0\t0000000000000000\t44100\n");
    EXPECT_EQ(HostEntryLog::formatLine(t, 1, HostEntry::SetParameter, "m", std::int32_t{5}, 0.25f),
              t + "\t1\tException!\tm\tsetParameter:\t5\t0.25\n");
    EXPECT_EQ(HostEntryLog::formatLine(t, 1, HostEntry::SetParameter, nullptr, std::int32_t{5}, 0.25f),
              t + "\t1\tSEH Exception!\tsetParameter:\t5\t0.25\n");
    // An empty message is not a null one: the label stays "Exception!" and the empty field shows
    // as two tabs in a row.
    EXPECT_EQ(HostEntryLog::formatLine(t, 2, HostEntry::GetParameter, "", std::int32_t{-1}),
              t + "\t2\tException!\t\tgetParameter:\t-1\n");
    EXPECT_EQ(HostEntryLog::formatLine(t, 2, HostEntry::ProcessReplacing, nullptr, std::int32_t{512}),
              t + "\t2\tSEH Exception!\tprocessReplacing:\t512\n");
}

namespace {

// Has no std::exception base, so a handler for standard exceptions does not catch it and there is
// no what() text to log.
struct NotStandard
{
};

// The line after its date and time, which the tests cannot know.
std::string afterDateTime(const std::string& line)
{
    // ASSERT_TRUE cannot be used in a function that returns a value. A line without a date
    // therefore yields an empty string, and the caller's comparison fails as well.
    const std::optional<std::string> rest = LogLineMatch::afterDateTime(line);
    EXPECT_TRUE(rest.has_value()) << line;
    return rest.value_or(std::string());
}

}  // namespace

TEST(HostEntryLogTest, GuardLogsAStandardExceptionAndReturnsNormally)
{
    std::ostringstream log;
    // A writer that left the stream in hexadecimal must not change the numbers of the line.
    log << std::hex << std::showbase;
    // Streamed as integers under these flags, the 4 and the 5 would appear as 0x4 and 0x5.
    Synth::guardHostEntryT(
        log, 4, HostEntry::SetParameter, [] { throw std::runtime_error("bad value"); }, std::int32_t{5},
        0.25f);
    EXPECT_EQ(afterDateTime(log.str()), "\t4\tException!\tbad value\tsetParameter:\t5\t0.25\n");
}

TEST(HostEntryLogTest, GuardLogsOtherExceptionsAndAnswersZero)
{
    std::ostringstream log;
    // The lambda needs its written return type: a body that only throws would be deduced as void,
    // and the guard would have no zero to answer.
    float value = Synth::guardHostEntryT(
        log, 0, HostEntry::GetParameter, []() -> float { throw NotStandard{}; }, std::int32_t{17});
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(afterDateTime(log.str()), "\t0\tSEH Exception!\tgetParameter:\t17\n");

    std::ostringstream log2;
    // std::bad_alloc is a standard exception, but its text depends on the library, so the line is
    // searched for the parts before and after the message.
    std::intptr_t answer = Synth::guardHostEntryT(
        log2, 1, HostEntry::Dispatcher, []() -> std::intptr_t { throw std::bad_alloc(); }, std::int32_t{23},
        std::int32_t{0}, std::int64_t{0}, static_cast<void*>(nullptr), 0.0f);
    EXPECT_EQ(answer, 0);
    EXPECT_NE(log2.str().find("\t1\tException!\t"), std::string::npos);
    EXPECT_NE(log2.str().find("\tdispatcher:\t23\t0\t0\t0000000000000000\t0\n"), std::string::npos);
}

TEST(HostEntryLogTest, GuardPassesResultsThroughAndLogsNothingWithoutException)
{
    std::ostringstream log;
    EXPECT_EQ(Synth::guardHostEntryT(
                  log, 0, HostEntry::GetParameter, [] { return 0.75f; }, std::int32_t{2}),
              0.75f);
    // Counts the runs of a callable without a result: the guard must call it exactly once.
    int calls = 0;
    Synth::guardHostEntryT(
        log, 0, HostEntry::ProcessReplacing, [&] { ++calls; }, std::int32_t{64});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.str().empty());
}

TEST(HostEntryLogTest, AFailingLogStreamNeverThrowsFurther)
{
    struct FailingBuffer : std::streambuf
    {
        // The buffer has no put area, so even one character ends up here, and the eof answer makes
        // the stream set badbit.
        int overflow(int) override { return traits_type::eof(); }
    } buffer;
    std::ostream broken(&buffer);  // every write fails, and failing throws
    broken.exceptions(std::ios::badbit | std::ios::failbit);
    // The write fails while the guard is already handling "x", so neither that exception nor the
    // stream's own may get out.
    EXPECT_NO_THROW(Synth::guardHostEntryT(
        broken, 0, HostEntry::ProcessReplacing, [] { throw std::runtime_error("x"); }, std::int32_t{1}));
}

TEST(StackDumpLineSinkTest, FramesAppendOneRecordEachWhileAttached)
{
    // The text already there shows that attaching appends and does not clear.
    std::string text = "earlier;~";
    StackDumpLineSink sink;
    sink.frame(0x1234, "a.dll", "f");  // detached: nothing
    EXPECT_EQ(text, "earlier;~");

    sink.attach(&text);
    sink.begin();
    sink.frame(0x7FF6A1B20010ull, "Solvane FM.dll", "Synth::Engine::render + 16 bytes");
    // Null names are replaced by "Unknown" and "<No Info>", and address 0 is still written with
    // all 16 digits, so a record keeps its three fields.
    sink.frame(0, nullptr, nullptr);
    sink.end();
    sink.detach();
    sink.frame(0x99, "late.dll", "g");

    EXPECT_EQ(text, "earlier;~"
                    "0x00007FF6A1B20010;Solvane FM.dll;Synth::Engine::render + 16 bytes;~"
                    "0x0000000000000000;Unknown;<No Info>;~");
}
