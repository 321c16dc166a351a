/*
 * Holds the window's fixed design as compile-time tables and turns it into the one Layout that
 * callers read. The name tables serve both directions, from a value to its text and, for controls,
 * from the text back to the value. kRows describes each control once, in stacking order, and
 * kRowOf turns that order round so a control can be found by its value. MakeLayout copies the rows
 * and the two order lists into a Layout on the first call of WindowLayout, and PlaceOf relies on
 * the copy keeping the row order.
 */
#include "WindowLayout.h"

#include <array>

namespace zenovaris {

namespace {

// Control::None gives 36, one past the last valid index of a table with one entry per control.
constexpr std::size_t Index(Control control) { return static_cast<std::size_t>(control); }

// The one table of names. Each enum's names go in the order of its values, from 0.
constexpr std::array<std::string_view, kControls> kControlNames{
    "Label1",  "Label2",  "Label3",  "Label4",  "Label5",   "Label6",   "Label7",   "Label8",   "Label9",
    "Label10", "Label11", "Label12", "Label13", "Label14",  "Label15",  "Label16",  "Label17",  "Label18",
    "Label19", "Label20", "Label21", "Label22", "List1",    "List2",    "List3",    "Text1",    "Text2",
    "Text3",   "Text4",   "Command1", "Command2", "Command3", "Command4", "Command5", "Command6", "Command7",
};
// None stands after the last control, so its value is the number of controls. Adding a control to
// the enum without raising kControls stops the build here.
static_assert(Index(Control::None) == kControls, "one name for each control");
constexpr std::array<std::string_view, 5> kKindNames{"Label", "List", "LineBox", "MultiLineBox", "Button"};
// Button is the last kind, with value 4, so 4 + 1 has to match the five names. The asserts below
// work the same way, each from the last value of its enum.
static_assert(static_cast<std::size_t>(ControlKind::Button) + 1 == kKindNames.size(), "one name for each kind");
constexpr std::array<std::string_view, 6> kFaceNames{"Default",       "DefaultBold",   "Serif12",
                                                     "Serif12Italic", "Serif13Italic", "Serif28Italic"};
static_assert(static_cast<std::size_t>(Face::Serif28Italic) + 1 == kFaceNames.size(), "one name for each face");
constexpr std::array<std::string_view, 3> kColourNames{"System", "White", "Red"};
static_assert(static_cast<std::size_t>(Colour::Red) + 1 == kColourNames.size(), "one name for each colour");
constexpr std::array<std::string_view, 3> kAlignNames{"Left", "Centre", "Right"};
static_assert(static_cast<std::size_t>(Align::Right) + 1 == kAlignNames.size(), "one name for each alignment");
// TaskKind's values, as ScreenContract.h declares them.
constexpr std::array<std::string_view, 5> kTaskKindNames{"None", "ChooseFileAndSave", "Print", "Tell", "Quit"};

// Shared by the NameOf overloads. N comes from the table passed in, so the bound follows the
// table's own size.
template <typename Enum, std::size_t N>
constexpr std::string_view Lookup(const std::array<std::string_view, N>& names, Enum value)
{
    // The cast to an unsigned type lets one comparison cover both ends: a negative value becomes a
    // huge one and fails at < N too. Control::None is 36 in a table of 36, so it yields an empty
    // view.
    const auto at = static_cast<std::size_t>(value);
    return at < N ? names[at] : std::string_view{};
}

// Every control: its kind, place and look, and its state at start. Rows go in stacking order:
// a later control lies above an earlier one it overlaps, so the sheet box comes last.
struct Row {
    Control Id;
    ControlKind Kind;
    int Left, Top, Width, Height;
    std::string_view Caption;  // or the box's text
    bool Enabled;
    // From here on the fields have defaults, so a plain button's row can end after Enabled. The
    // rows are filled by position, which is why a row that gives a SpokenName must also spell out
    // the font, colour and alignment before it.
    Face Font = Face::Default;
    Colour Fore = Colour::System;
    Align Alignment = Align::Left;
    std::string_view SpokenName = {};
};

using enum Control;
using K = ControlKind;
constexpr Colour kWhite = Colour::White;
constexpr Colour kRed = Colour::Red;
constexpr Align kCentre = Align::Centre;

// The array's size is deduced from the rows written, which gives the assert after it a real count
// to check. Moving a row changes what is drawn over what, but lookups by control still work, as
// kRowOf is computed from this table.
constexpr std::array kRows{
    Row{Label2, K::Label, 120, 120, 2172, 372, "Character Generator", true, Face::Serif12Italic, kWhite},
    Row{Label1, K::Label, 4680, 480, 3132, 612, "ZENOVARIS", true, Face::Serif28Italic, kRed},
    Row{Label3, K::Label, 4680, 1080, 3012, 612, "Player Character Creation", true, Face::Serif13Italic, kWhite},
    Row{Label8, K::Label, 120, 1920, 1452, 252, "UPP", true, Face::DefaultBold, kRed, kCentre},
    Row{Label13, K::Label, 120, 2160, 1452, 252, "Strength:-", true, Face::Default, kWhite},
    Row{Label14, K::Label, 120, 2400, 1452, 252, "Dexterity:-", true, Face::Default, kWhite},
    Row{Label15, K::Label, 120, 2640, 1452, 252, "Endurance:-", true, Face::Default, kWhite},
    Row{Label16, K::Label, 120, 2880, 1452, 252, "Intelligence:-", true, Face::Default, kWhite},
    Row{Label17, K::Label, 120, 3120, 1452, 252, "Education:-", true, Face::Default, kWhite},
    Row{Label18, K::Label, 120, 3360, 1455, 255, "Social:-", true, Face::Default, kWhite},
    Row{Label4, K::Label, 1680, 1920, 1455, 255, "Service", false, Face::DefaultBold, kWhite, kCentre},
    Row{Label5, K::Label, 3240, 1920, 3015, 255, "Skill Table Select", false, Face::DefaultBold, kWhite, kCentre},
    Row{Label7, K::Label, 6360, 1800, 1455, 495, "Cascade Skills Table", false, Face::DefaultBold, kWhite, kCentre},
    Row{Label11, K::Label, 1560, 3840, 3135, 255, "Instructions", true, Face::DefaultBold, kRed, kCentre},
    Row{Label12, K::Label, 4800, 3840, 2775, 255, "Character Skills", true, Face::DefaultBold, kRed, kCentre},
    Row{Label19, K::Label, 120, 4200, 1455, 255, "Other Info", true, Face::DefaultBold, kRed, kCentre},
    Row{Label20, K::Label, 120, 4560, 1455, 255, "Age:-", true, Face::Default, kWhite},
    Row{Label21, K::Label, 120, 4800, 1455, 255, "Terms:-", true, Face::Default, kWhite},
    Row{Label22, K::Label, 120, 5040, 1455, 255, "Rank:-", true, Face::Default, kWhite},
    Row{Label6, K::Label, 120, 5520, 1455, 255, "Character Name", false, Face::DefaultBold, kWhite, kCentre},
    Row{Label9, K::Label, 120, 6720, 2895, 255, "Free software", true, Face::Serif12, kRed},
    Row{Label10, K::Label, 4560, 6720, 3255, 255, "Zenovaris Character Generator", true, Face::Serif12, kRed,
        Align::Right},
    Row{List1, K::List, 1680, 2280, 1452, 1230, "", false, Face::Default, Colour::System, Align::Left, "Service"},
    Row{List2, K::List, 3240, 2280, 3012, 1230, "", false, Face::Default, Colour::System, Align::Left,
        "Skill Table Select"},
    Row{List3, K::List, 6360, 2280, 1452, 1230, "", false, Face::Default, Colour::System, Align::Left,
        "Cascade Skills Table"},
    Row{Text2, K::MultiLineBox, 1680, 4200, 3012, 1575, "", true, Face::Default, Colour::System, Align::Left,
        "Instructions"},
    Row{Text1, K::MultiLineBox, 4800, 4200, 3012, 1935, "", true, Face::Default, Colour::System, Align::Left,
        "Character Skills"},
    Row{Text3, K::LineBox, 120, 5880, 1452, 288, " ", false, Face::Default, Colour::System, Align::Left,
        "Character Name"},
    Row{Command6, K::Button, 1680, 5880, 1452, 252, "Yes", false},
    Row{Command7, K::Button, 3240, 5880, 1452, 252, "No", false},
    Row{Command1, K::Button, 120, 6360, 1452, 252, "New Character", true},
    Row{Command2, K::Button, 1680, 6360, 1452, 252, "View Character", false},
    Row{Command3, K::Button, 3240, 6360, 1452, 252, "Save Character", false},
    Row{Command4, K::Button, 4800, 6360, 1452, 252, "Print Character", false},
    Row{Command5, K::Button, 6360, 6360, 1452, 252, "Quit", true},
    Row{Text4, K::MultiLineBox, 120, 1800, 7692, 4455, "Text4", true, Face::Default, Colour::System, Align::Left,
        "Character Sheet"},
};
static_assert(kRows.size() == kControls, "every control has one row");

// Independent of the stacking order. A caption comes directly before the box it names as well,
// such as Label11 before Text2 and Label6 before Text3.
constexpr std::array kReadingOrder{
    Label2,  Label1,  Label3,  Label8,  Label13, Label14, Label15,  Label16,  Label17,  Label18,  Label19,  Label20,
    Label21, Label22, Label4,  List1,   Label5,  List2,   Label7,   List3,    Label11,  Text2,    Label12,  Text1,
    Label6,  Text3,   Command6, Command7, Text4, Command1, Command2, Command3, Command4, Command5, Label9,  Label10,
};
static_assert(kReadingOrder.size() == kControls, "every control is read once");

// The lists, boxes and buttons, without the labels. Disabled controls are listed too, since their
// state changes while the window is open. No assert counts this list, so a new control that takes
// the focus has to be added by hand.
constexpr std::array kFocusOrder{List1,    List2,    List3,    Text1,    Command1, Command2, Command3,
                                 Command4, Command5, Command6, Command7, Text2,    Text3,    Text4};


// The row of each control, by its value.
constexpr std::array<std::size_t, kControls> kRowOf = [] {
    // Label2 has value 1 and the first row, so rows[1] is 0; Text4 has value 28 and the last row,
    // so rows[28] is 35. Each Id needs a row of its own: an entry never written stays 0 and would
    // point at Label2's row.
    std::array<std::size_t, kControls> rows{};
    for (std::size_t i = 0; i < kRows.size(); ++i) rows[Index(kRows[i].Id)] = i;
    return rows;
}();

// In drawn pixels: "Cascade Skills Table" ends 3 twips right of the sheet, and in the same pixel.
constexpr bool Inside(const Row& inner, const Row& outer)
{
    // Position and size are rounded separately and then added. Label7 ends at 6360 + 1455 = 7815
    // twips against the sheet's 7812, yet 424 + 97 and 8 + 513 both make 521 pixels, so it counts
    // as inside. Touching edges count as inside.
    return Px(inner.Left) >= Px(outer.Left) && Px(inner.Top) >= Px(outer.Top) &&
           Px(inner.Left) + Px(inner.Width) <= Px(outer.Left) + Px(outer.Width) &&
           Px(inner.Top) + Px(inner.Height) <= Px(outer.Top) + Px(outer.Height);
}

Layout MakeLayout()
{
    Layout layout;
    // Fetched before the loop because the sheet's row is the last one, while the rows before it
    // are already measured against it.
    const Row& sheet = kRows[kRowOf[Index(Text4)]];
    for (const Row& row : kRows) {
        ControlPlace place;
        place.Id = row.Id;
        place.Kind = row.Kind;
        place.Left = row.Left;
        place.Top = row.Top;
        place.Width = row.Width;
        place.Height = row.Height;
        place.Font = row.Font;
        place.Fore = row.Fore;
        place.Alignment = row.Alignment;
        place.WordWrap = row.Id == Label7;  // "Cascade Skills Table" takes two lines
        // Its back colour is the system's button-text colour rather than the window's black.
        place.BackIsButtonText = row.Id == Label10;
        place.VerticalScrollBar = row.Id == Text1 || row.Id == Text4;
        place.SpokenName = std::string(row.SpokenName);
        // The comparison includes equal edges, so the sheet would count as lying under itself
        // without the first test. Command6 and Command7 fall under the sheet, while the button row
        // at 6360 starts below its bottom edge at 6255 and stays in reach.
        place.UnderSheet = row.Id != Text4 && Inside(row, sheet);
        place.Start = std::string(row.Caption);
        place.StartsEnabled = row.Enabled;
        // Appending in table order makes a control's position in Controls equal to its row number,
        // which PlaceOf depends on. Sorting or filtering here would break it.
        layout.Controls.push_back(std::move(place));
    }
    // The figures go in the order X1, Y, X2, then the width in pixels: Line1 runs from 120 to 7800
    // at height 480.
    layout.Lines = {LinePlace{"Line1", 120, 480, 7800, 4}, LinePlace{"Line2", 120, 3720, 7800, 4}};
    layout.FocusOrder.assign(kFocusOrder.begin(), kFocusOrder.end());
    layout.ReadingOrder.assign(kReadingOrder.begin(), kReadingOrder.end());
    return layout;
}

}  // namespace

// The views returned by these overloads point at string literals, so they stay valid for the whole
// run.
std::string_view NameOf(Control control) { return Lookup(kControlNames, control); }
std::string_view NameOf(ControlKind kind) { return Lookup(kKindNames, kind); }
std::string_view NameOf(Face face) { return Lookup(kFaceNames, face); }
std::string_view NameOf(Colour colour) { return Lookup(kColourNames, colour); }
std::string_view NameOf(Align align) { return Lookup(kAlignNames, align); }
// TaskKind is only declared in the included header, without its values. A scoped enum declared
// that way has int beneath it, which is enough for the cast in Lookup, but its last value can't be
// named in an assert here.
std::string_view NameOf(TaskKind kind) { return Lookup(kTaskKindNames, kind); }

Control ControlNamed(std::string_view name)
{
    // The match is exact, including case. No control has an empty name, so "" gives None, which
    // mirrors NameOf(Control::None).
    for (std::size_t i = 0; i < kControls; ++i)
        if (kControlNames[i] == name) return static_cast<Control>(i);
    return Control::None;
}

const Layout& WindowLayout()
{
    // Built once, on the first call, and C++ makes that initialisation safe between threads. Later
    // calls return the same object, so references into it stay good until the program ends.
    static const Layout layout = MakeLayout();
    return layout;
}

// Two steps: the control's value gives its row, and the row gives its entry, so Text4 goes from 28
// to 35. The control must not be None, whose index lies past the end of kRowOf; the lookup has no
// bounds check.
const ControlPlace& PlaceOf(Control control) { return WindowLayout().Controls[kRowOf[Index(control)]]; }

}  // namespace zenovaris
