/*
 * Packs a seed and a list of choices into a short text, and plays such a text back through the
 * rules. Encoding goes from the log to choices, then through BitWriter into characters, and the
 * length and check are set last. Playing checks the characters, version, length and check in that
 * order, then BitReader hands out the seed and one choice at a time. A choice carries no tag of
 * its own: its width comes from where the career is waiting, so reading and playing must advance
 * together.
 */
#include "ReplayCode.h"

#include <bit>
#include <cstdint>

#include "EngineSource.h"

namespace zenovaris {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
static_assert(kAlphabet.size() == 64);
constexpr int kRadix = 64;
constexpr int kBitsPerCharacter = 6;
constexpr int kLengthBits = 7;  // a number's length in bits, 0 to 64
// The version, the length and the check: the characters around the payload.
constexpr std::size_t kFrame = 3;

// The value of a code's character, or -1 for one that no code holds.
constexpr int ValueOf(char c)
{
    // The inverse of kAlphabet, written out by hand: 'a' is 26 and '0' is 52 in both. A change to
    // the alphabet's order must be made here too.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// The bits each place's choice takes: enough for the longest list offered there.
constexpr int WidthOf(Waiting where)
{
    // These widths are part of the code format, so a changed one would make existing codes read
    // differently. Zero marks a place where a code holds no choice, and EncodeReplayCode refuses
    // it.
    switch (where) {
    case Waiting::Service: return 3;       // 6 services
    case Waiting::SkillTable: return 2;    // 3 or 4 tables
    case Waiting::Cascade: return 4;       // 9 to 11 items
    case Waiting::Reenlist: return 1;      // Yes, No
    case Waiting::MusteringOut: return 1;  // Benefits, Cash
    default: return 0;
    }
}

// Luhn's algorithm modulo 64 over the values, from the right: a value doubled at every other
// place, its two base-64 digits summed.
int CheckSum(std::string_view code, bool withCheck)
{
    int sum = 0;
    // With the check character present, the rightmost value is left as it is and doubling starts
    // at its neighbour. Without it, that neighbour is the rightmost, so doubling starts at once
    // and both calls weigh a character alike.
    bool doubled = !withCheck;
    for (std::size_t i = code.size(); i-- > 0;) {
        int addend = ValueOf(code[i]);
        if (doubled) {
            addend *= 2;
            // A value of 40 doubles to 80, which is 1 and 16 in base 64, and adds 17.
            addend = addend / kRadix + addend % kRadix;
        }
        sum += addend;
        doubled = !doubled;
    }
    return sum % kRadix;
}

class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}

    // Writes the low `width` bits of the value, highest first. A width of 64 goes out as four
    // pieces of 16; bits above the width are masked off.
    void Put(std::uint64_t value, int width)
    {
        // In pieces of 16 bits, so the accumulator never holds more than 21.
        while (width > 16) {
            width -= 16;
            PutShort(static_cast<unsigned>(value >> width) & 0xFFFF, 16);
        }
        PutShort(static_cast<unsigned>(value) & ((1u << width) - 1), width);
    }

    // A whole number as its length in bits and the bits below its top one.
    void PutNumber(std::uint64_t value)
    {
        // 5 is 101 in binary, so it is written as length 3 and then 01. Both 0 and 1 need the
        // length alone.
        const int length = 64 - std::countl_zero(value);
        Put(static_cast<unsigned>(length), kLengthBits);
        if (length > 1) Put(value, length - 1);
    }

    // The end of the payload: a 1 bit, then 0 bits to the character's end.
    void Finish()
    {
        // The closing 1 bit means that the last payload character is never 'A', which is how
        // PlayReplayCode can tell that an end is missing. If that bit completes a character, no
        // padding follows.
        PutShort(1, 1);
        if (bits_ > 0) PutShort(0, kBitsPerCharacter - bits_);
    }

private:
    void PutShort(unsigned value, int width)
    {
        // Up to 5 bits wait here from the previous call; the new ones join below them, and full
        // characters leave from the top.
        accumulator_ = (accumulator_ << width) | value;
        bits_ += width;
        while (bits_ >= kBitsPerCharacter) {
            bits_ -= kBitsPerCharacter;
            out_ += kAlphabet[(accumulator_ >> bits_) & (kRadix - 1)];
        }
        accumulator_ &= (1u << bits_) - 1;
    }

    std::string& out_;
    std::uint32_t accumulator_ = 0;
    int bits_ = 0;
};

class BitReader {
public:
    // The payload's characters (already checked) and its length in bits.
    BitReader(std::string_view payload, std::size_t bits) : payload_(payload), bits_(bits) {}

    std::size_t Left() const { return bits_ - at_; }

    // Reads past the end are not checked here, so callers compare Left() with the width first.
    // Bits come highest first, in the order Put wrote them.
    std::uint64_t Get(int width)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            const std::size_t at = at_++;
            const int character = ValueOf(payload_[at / kBitsPerCharacter]);
            value = (value << 1) | static_cast<unsigned>((character >> (kBitsPerCharacter - 1 - at % kBitsPerCharacter)) & 1);
        }
        return value;
    }

    // Returns false when the payload ends before the number does.
    bool GetNumber(std::uint64_t& value)
    {
        if (Left() < kLengthBits) return false;
        const int length = static_cast<int>(Get(kLengthBits));
        // Seven bits can state a length of up to 127, but a number has at most 64 bits, so larger
        // ones are refused before the shift below.
        if (length > 64 || Left() < static_cast<std::size_t>(length > 1 ? length - 1 : 0)) return false;
        // Puts back the top bit that PutNumber left out: length 3 with the bits 01 gives 4 + 1 =
        // 5.
        value = length == 0 ? 0 : length == 1 ? 1 : (std::uint64_t{1} << (length - 1)) | Get(length - 1);
        return true;
    }

private:
    std::string_view payload_;
    std::size_t bits_;
    std::size_t at_ = 0;
};

// The dice a code names: drawn only from its seed, never from the clock.
class CodedSource final : public EngineSource {
public:
    void ReseedFromClock() override {}
};

std::string Damaged(std::string_view why) { return "the replay code is damaged: " + std::string(why); }

// What a choice that the rules do not allow there would have been.
std::string NotAllowed(Waiting where, std::span<const std::string_view> offered, std::uint64_t index,
                       const CharacterRecord& record)
{
    const std::string said = "the replay code names a choice the rules do not allow there: ";
    const std::string number = std::to_string(index + 1);
    const std::string count = std::to_string(offered.size());
    switch (where) {
    case Waiting::Service: return said + "service " + number + " of the " + count + " on the list";
    case Waiting::SkillTable:
        // Two bits reach index 3 even when only three tables are offered, so this case gets its
        // own explanation.
        if (index == 3)
            return said + "the fourth skill table, which Education " + std::to_string(record.Education) +
                   " does not open";
        return said + "skill table " + number + " of " + count;
    case Waiting::Cascade: {
        // Waiting::Cascade does not say which list is open, so the first item offered identifies
        // it. A change to the head of the blade or gun list must be repeated here.
        const std::string_view list = offered.front() == "Dagger" ? "blade" : offered.front() == "Body Pistol" ? "gun" : "vehicle";
        return said + "item " + number + " of the " + std::string(list) + " list, which has " + count;
    }
    case Waiting::MusteringOut: return said + "Cash, with no cash roll left";
    default: return said + "choice " + number;
    }
}

}  // namespace

std::string EncodeReplayCode(const DiceSeed& seed, std::span<const CodedChoice> choices)
{
    std::string code;
    code.reserve(64);
    code += kAlphabet[kReplayCodeVersion];
    code += 'A';  // the length, written once it is known
    BitWriter bits(code);
    if (seed.From == DiceSeed::Kind::Engine) {
        bits.Put(0, 1);
        bits.Put(seed.Seed, 64);
    } else {
        bits.Put(1, 1);
        bits.PutNumber(seed.Seed);
        bits.PutNumber(seed.Sheet);
        bits.PutNumber(seed.Skipped);
    }
    for (const CodedChoice& choice : choices) {
        const int width = WidthOf(choice.Where);
        // Put would mask an oversized item down to a different choice, so the whole code is given
        // up instead.
        if (width == 0 || choice.Item >= (1u << width)) return {};
        bits.Put(choice.Item, width);
    }
    bits.Finish();
    // The 1 added is for the check character still to come. The length must be in place before the
    // check is computed, because the check covers it.
    code[1] = kAlphabet[(code.size() + 1) % kRadix];
    // Chosen so that the sum over the finished code is 0 modulo 64: a sum of 10 gives 54, and a
    // sum of 0 gives 0 through the outer remainder.
    code += kAlphabet[(kRadix - CheckSum(code, false)) % kRadix];
    return code;
}

std::string ReplayCode(const DiceSeed& seed, const CareerLog& log)
{
    if (log.empty() || log.front().Step != LogStep::NewCharacter) return {};
    // A career's choices, on the stack: a long one has some 60.
    CodedChoice choices[256];
    std::vector<CodedChoice> more;
    std::size_t count = 0;
    for (const LogEntry& entry : log) {
        Waiting where;
        switch (entry.Step) {
        case LogStep::ChoseService: where = Waiting::Service; break;
        case LogStep::ChoseSkillTable: where = Waiting::SkillTable; break;
        case LogStep::ChoseCascade: where = Waiting::Cascade; break;
        case LogStep::ChoseReenlist: where = Waiting::Reenlist; break;
        case LogStep::ChoseMusteringOut: where = Waiting::MusteringOut; break;
        // Entries that are not choices, such as rolls, are passed over: the seed brings the dice
        // back.
        default: continue;
        }
        if (count < std::size(choices))
            choices[count] = {where, entry.Item};
        else
            more.push_back({where, entry.Item});
        ++count;
    }
    if (more.empty()) return EncodeReplayCode(seed, std::span<const CodedChoice>(choices, count));
    // The array holds the first 256 choices and `more` the later ones, so the array goes in front
    // to keep them in career order.
    more.insert(more.begin(), std::begin(choices), std::end(choices));
    return EncodeReplayCode(seed, more);
}

std::string PlayReplayCode(std::string_view code, CharacterRecord& record, ReplayedCareer* career)
{
    if (code.empty()) return "the replay code is empty";
    for (const char c : code) {
        if (ValueOf(c) >= 0) continue;
        // Only a visible ASCII character is quoted; a space, a control character or any other byte
        // is described in general words.
        if (c > ' ' && c < 127) return Damaged(std::string("\"") + c + "\" is not one of its characters (A-Z, a-z, 0-9, - and _)");
        return Damaged("it holds a character that no code holds (only A-Z, a-z, 0-9, - and _)");
    }
    // From here on ValueOf cannot give -1, as the loop above has seen all the characters. The
    // version comes before the other checks because their layout belongs to this version.
    if (const int version = ValueOf(code.front()); version != kReplayCodeVersion)
        return "the replay code is of version " + std::to_string(version) + ", and this program reads codes of version " +
               std::to_string(kReplayCodeVersion);
    if (code.size() < kFrame + 1) return "the replay code is cut short";
    const std::size_t stated = static_cast<std::size_t>(ValueOf(code[1]));
    // Lengths are compared modulo 64. A stated 30 with 27 present gives 3 missing; with 32 present
    // it gives 62, which is read below as 2 too many.
    if (const std::size_t missing = (stated + kRadix - code.size() % kRadix) % kRadix; missing != 0) {
        if (missing < kRadix / 2)
            return "the replay code is cut short: " + std::to_string(missing) + (missing == 1 ? " character is" : " characters are") +
                   " missing";
        const std::size_t extra = kRadix - missing;
        return Damaged("it has " + std::to_string(extra) + (extra == 1 ? " character" : " characters") + " too many");
    }
    if (CheckSum(code, true) != 0) return Damaged("its check character does not match the rest");

    const std::string_view payload = code.substr(2, code.size() - kFrame);
    const int last = ValueOf(payload.back());
    if (last == 0) return Damaged("its end is missing");
    // Drops the padding zeros and the closing 1 bit. A last value of 40 is 101000, so 4 bits go
    // and 2 remain.
    BitReader bits(payload, payload.size() * kBitsPerCharacter - static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(last))) - 1);

    DiceSeed seed;
    if (bits.Left() < 1) return Damaged("its seed is missing");
    if (bits.Get(1) == 0) {
        if (bits.Left() < 64) return Damaged("its seed is incomplete");
        seed.Seed = bits.Get(64);
    } else {
        seed.From = DiceSeed::Kind::BatchStream;
        // The order matches the one in EncodeReplayCode, and the first number that is cut off
        // stops the reading.
        if (!bits.GetNumber(seed.Seed) || !bits.GetNumber(seed.Sheet) || !bits.GetNumber(seed.Skipped))
            return Damaged("its seed is incomplete");
    }

    CodedSource source;
    // The seed must be in place before NewCharacter, which starts the character on these dice.
    source.Reseed(seed);
    Dice dice(source);
    CareerPlay play(record, dice);
    play.NewCharacter();
    if (career != nullptr) {
        career->Seed = seed;
        career->Steps.clear();
    }
    while (bits.Left() > 0) {
        const Waiting where = play.Now();
        if (where == Waiting::Dead)
            return "the replay code names a choice the rules do not allow there: the character has died, and only New Character is left";
        if (where == Waiting::Name)
            return "the replay code names a choice the rules do not allow there: the career is over, and only the name is left to give";
        const int width = WidthOf(where);
        if (bits.Left() < static_cast<std::size_t>(width)) return Damaged("it ends in the middle of a choice");
        const std::uint64_t index = bits.Get(width);
        const std::span<const std::string_view> offered = play.Offered();
        // The width can hold more values than the place offers, such as 6 or 7 for a service, so
        // the range is tested before the item is used.
        if (index >= offered.size()) return NotAllowed(where, offered, index, record);
        if (career != nullptr) career->Steps.push_back({where, static_cast<std::size_t>(index), offered[index]});
        play.Choose(static_cast<std::size_t>(index));
    }
    // Reached only when the whole payload has been played; a refusal returns earlier and leaves
    // Now as it was.
    if (career != nullptr) career->Now = play.Now();
    return {};
}

}  // namespace zenovaris
