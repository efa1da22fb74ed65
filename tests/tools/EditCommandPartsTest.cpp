// The portable parts of `vsthost edit`: its command line, the input script and the screenshot's
// PNG encoding.
#include "vsthost/HostError.h"
#include "vsthost/edit/EditOptions.h"
#include "vsthost/edit/InputScript.h"
#include "vsthost/files/PngImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VstHost;

// One command line sets all the options at once, so a value landing in the wrong field shows up.
// The second half feeds broken command lines, each of which must throw a HostError carrying the
// usage status.
TEST(EditOptions, EveryOptionAndTheFaultsThatStopTheRun)
{
    const EditOptions o =
        parseEditCommandLine({"edit",    "p.dll", "--seconds", "3",         "--rate",  "44100",
                              "--block", "128",   "--tempo",   "90",        "--notes", "0:60:100:1",
                              "--midi",  "m.mid", "--out",     "x.wav",     "--param", "Gain=n0.25@1.5",
                              "--param", "1=1",   "--shot",    "2.5:a.png", "--input", "in.txt"});
    EXPECT_EQ(o.dllPath, "p.dll");
    EXPECT_EQ(o.seconds, 3.0);
    EXPECT_EQ(o.sampleRate, 44100u);
    EXPECT_EQ(o.blockSize, 128);
    EXPECT_EQ(o.tempo, 90.0);
    EXPECT_EQ(o.notes, "0:60:100:1");
    EXPECT_EQ(o.midiPath, "m.mid");
    EXPECT_EQ(o.outPath, "x.wav");
    EXPECT_EQ(o.inputPath, "in.txt");
    ASSERT_EQ(o.params.size(), 2u);
    EXPECT_EQ(o.params[0].setting.key, "Gain");
    EXPECT_EQ(o.params[0].setting.value, 0.25f);
    // Values as render reads them: a plain number is one the parameter shows.
    EXPECT_EQ(o.params[1].setting.text, "1");
    EXPECT_EQ(o.params[0].seconds, 1.5);
    // Without an @ part the setting applies from the start, at 0 seconds.
    EXPECT_EQ(o.params[1].seconds, 0.0);
    ASSERT_EQ(o.shots.size(), 1u);
    EXPECT_EQ(o.shots[0].seconds, 2.5);
    EXPECT_EQ(o.shots[0].path, "a.png");
    // A Windows path after the colon keeps its own colon.
    EXPECT_EQ(parseEditCommandLine({"edit", "p.dll", "--shot", "1:C:\\x.png"}).shots[0].path, "C:\\x.png");
    // Asking for help returns with an empty path instead of throwing, although a bare "edit"
    // without a DLL is a fault below.
    EXPECT_TRUE(parseEditCommandLine({"edit", "--help"}).dllPath.empty());

    // Each entry breaks one rule: no DLL, two DLLs, a zero length, a parameter without a value, a
    // normalized value above 1, a negative time, a shot without a time, a shot at 3 s in a 2 s
    // run, an unknown option, and an option whose value is absent.
    const std::vector<std::vector<std::string>> faults = {
        {"edit"},
        {"edit", "p.dll", "q.dll"},
        {"edit", "p.dll", "--seconds", "0"},
        {"edit", "p.dll", "--param", "Gain"},
        {"edit", "p.dll", "--param", "Gain=n2"},
        {"edit", "p.dll", "--param", "Gain=0.5@-1"},
        {"edit", "p.dll", "--shot", "a.png"},
        {"edit", "p.dll", "--seconds", "2", "--shot", "3:a.png"},
        {"edit", "p.dll", "--bogus"},
        {"edit", "p.dll", "--input"},
    };
    for (const auto& args : faults) {
        try {
            parseEditCommandLine(args);
            // Reached only when the parser returns normally. An exception of another type is not
            // caught here and fails the test by itself.
            ADD_FAILURE() << args.back() << " was accepted";
        } catch (const HostError& ex) {
            EXPECT_EQ(ex.getCode(), ExitCode::usage) << args.back();
        }
    }
}

// The script lists the key at 1.0 s before the drag at 0.5 s, so the indexes below hold only if
// the parser sorts the expanded events by time.
TEST(InputScript, ActionsExpandIntoTimedEventsInOrder)
{
    const std::vector<InputEvent> events = parseInputScript("# a comment\n"
                                                            "\n"
                                                            "1.0 key + ctrl\n"
                                                            "0.5 drag 10 20 110 20 0.2 shift\n"
                                                            "2 wheel 5 6 -2\n"
                                                            "3 click 7 8 right\n");
    using Kind = InputEvent::Kind;
    // The drag: down, ten moves, up at its end; then the key, the wheel and the click.
    ASSERT_EQ(events.size(), 12u + 2u + 1u + 2u);
    // The drag covers 100 pixels in ten moves of 10, so event 5, the fifth move, is at 10 + 5 * 10
    // = 60 and event 10 at the end point, 110.
    EXPECT_EQ(events[0].kind, Kind::buttonDown);
    EXPECT_EQ(events[0].x, 10);
    EXPECT_EQ(events[0].modifiers, InputEvent::shift);
    EXPECT_EQ(events[5].kind, Kind::move);
    EXPECT_EQ(events[5].x, 60);
    EXPECT_EQ(events[10].x, 110);
    EXPECT_EQ(events[11].kind, Kind::buttonUp);
    // The release comes at 0.5 + 0.2 s, a sum that need not be exactly the double 0.7, hence the
    // tolerant comparison.
    EXPECT_DOUBLE_EQ(events[11].seconds, 0.7);
    // Equal times are allowed; only a step backwards fails.
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_LE(events[i - 1].seconds, events[i].seconds);
    EXPECT_EQ(events[12].kind, Kind::keyDown);
    EXPECT_EQ(events[12].virtualKey, 0x6B);
    // A plus sign fills in both the virtual key and the character, which a later conversion can
    // choose between.
    EXPECT_EQ(events[12].character, '+');
    EXPECT_EQ(events[12].modifiers, InputEvent::control);
    EXPECT_EQ(events[13].kind, Kind::keyUp);
    EXPECT_EQ(events[14].kind, Kind::wheel);
    EXPECT_EQ(events[14].notches, -2);
    // Events 15 and 16 are the press and release of the one click line; "right" becomes button 1.
    EXPECT_EQ(events[15].button, 1);
    EXPECT_EQ(events[16].kind, Kind::buttonUp);

    // In turn: a time that is no number, a negative time, an absent coordinate, an unknown action,
    // an unknown key, a drag lasting 0 s, a notch count that is no number, and a time with no
    // action.
    const char* const faults[] = {"x click 1 2",     "-1 click 1 2",     "1 click 1",     "1 fly 1 2",
                                  "1 key nosuchkey", "1 drag 1 2 3 4 0", "1 wheel 1 2 x", "1"};
    for (const char* fault : faults)
        EXPECT_THROW(parseInputScript(std::string("0 move 0 0\n") + fault), std::invalid_argument) << fault;
    try {
        parseInputScript("0 move 0 0\n1 fly 1 2\n");
    } catch (const std::invalid_argument& ex) {
        EXPECT_NE(std::string(ex.what()).find("line 2"), std::string::npos) << ex.what();
    }
}

// Runs each script line through the parser and then through toVstKeyCode, so the two are checked
// as a chain.
TEST(InputScript, KeysReachTheEditorAsAVstHostHandsThem)
{
    struct Case
    {
        const char* script;
        int character;
        int virt;
        int modifier;
    };
    // The modifier is a sum of bits: shift 1, alt 2, ctrl 8, so "ctrl shift" gives 9. A letter
    // arrives in lower case with shift only in the modifier. Space carries both a character and a
    // virtual key, while the plus sign has its character replaced by virtual key 35.
    const Case cases[] = {
        {"0 keydown A shift", 'a', 0, 1},      {"0 keydown enter", 0, 4, 0},
        {"0 keydown escape alt", 0, 6, 2},     {"0 keydown space", ' ', 7, 0},
        {"0 keydown + ctrl", 0, 35, 8},        {"0 keydown f2", 0, 41, 0},
        {"0 keydown delete", 0, 22, 0},        {"0 keydown right", 0, 13, 0},
        {"0 keydown 7 ctrl shift", '7', 0, 9},
    };
    for (const Case& c : cases) {
        // at(0) throws if the line produced no event, where plain indexing would read past the
        // end.
        const InputEvent e = parseInputScript(c.script).at(0);
        const VstKeyCode code = toVstKeyCode(e.virtualKey, e.character, e.modifiers);
        EXPECT_EQ(code.character, c.character) << c.script;
        EXPECT_EQ(code.virt, c.virt) << c.script;
        EXPECT_EQ(code.modifier, c.modifier) << c.script;
    }
}

namespace {

// Reads four bytes as a big-endian number, the order PNG uses: 00 00 00 C8 gives 200. The bytes
// are widened to unsigned before shifting, since a top byte of 0x80 or more would not fit a signed
// int. The caller must make sure at + 3 is inside the vector.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

}  // namespace

TEST(PngImage, ChunksAndStoredPictureDataReadBack)
{
    // Wide enough that the picture data needs two stored blocks.
    const int width = 200;
    // Each row takes 1 + 3 * 200 = 601 bytes, so 120 rows make 72120, more than the 65535 a stored
    // block can hold.
    const int height = 120;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    // The multiplication scatters the values, so a swapped colour channel or a shifted row is
    // unlikely to match by chance. The mask keeps the 24 colour bits.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    const std::vector<std::uint8_t> png = encodePng(pixels.data(), width, height);

    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    std::size_t at = 8;
    std::vector<std::string> types;
    std::vector<std::uint8_t> idat;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC. The length counts the
    // data alone, which is why each step adds 12 to it.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = be32(png, at);
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        types.push_back(type);
        if (type == "IHDR") {
            EXPECT_EQ(be32(png, at + 8), static_cast<std::uint32_t>(width));
            EXPECT_EQ(be32(png, at + 12), static_cast<std::uint32_t>(height));
            // After width and height come the bit depth, 8, and the colour type, 2 for RGB without
            // alpha.
            EXPECT_EQ(png[at + 16], 8);
            EXPECT_EQ(png[at + 17], 2);
        }
        if (type == "IDAT")
            idat.assign(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    // Equality shows that the last chunk neither runs past the end nor leaves bytes behind it.
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    // The zlib stream's stored blocks give back every row: filter 0, then R, G, B.
    std::vector<std::uint8_t> raw;
    // Skips the two-byte zlib header.
    std::size_t z = 2;
    bool bLast = false;
    while (!bLast) {
        // The lowest bit of a block's first byte marks the last block. The length follows in
        // little-endian order, then its complement.
        bLast = idat.at(z) & 1;
        const std::size_t n = idat.at(z + 1) | (idat.at(z + 2) << 8);
        EXPECT_EQ(n ^ 0xFFFF, static_cast<std::size_t>(idat.at(z + 3) | (idat.at(z + 4) << 8)));
        raw.insert(raw.end(), idat.begin() + static_cast<std::ptrdiff_t>(z + 5),
                   idat.begin() + static_cast<std::ptrdiff_t>(z + 5 + n));
        z += 5 + n;
    }
    // Only the 4-byte Adler-32 checksum may remain after the last block.
    EXPECT_EQ(z + 4, idat.size());
    // Must hold before the indexing below, which is unchecked.
    ASSERT_EQ(raw.size(), static_cast<std::size_t>(height) * (1 + 3 * width));
    const std::size_t row = 1 + 3 * width;
    // Pixel 77 * 200 + 133 = 15533. Its red byte is at 77 * 601 + 1 + 3 * 133 = 46677 in the
    // unpacked rows.
    const std::uint32_t p = pixels[static_cast<std::size_t>(77) * width + 133];
    EXPECT_EQ(raw[77 * row], 0);
    EXPECT_EQ(raw[77 * row + 1 + 3 * 133], (p >> 16) & 0xFF);
    EXPECT_EQ(raw[77 * row + 2 + 3 * 133], (p >> 8) & 0xFF);
    EXPECT_EQ(raw[77 * row + 3 + 3 * 133], p & 0xFF);
}
