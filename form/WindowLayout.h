#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zenovaris {

// The window as every screen lays it out: its controls under their window names, where each one
// stands and how it looks, and the names screens, bindings and logs spell the model's values by.

// The window's 36 controls, under their window names. Values index FormState::Controls.
enum class Control {
    Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9, Label10, Label11,
    Label12, Label13, Label14, Label15, Label16, Label17, Label18, Label19, Label20, Label21,
    Label22,
    List1, List2, List3,
    Text1, Text2, Text3, Text4,
    Command1, Command2, Command3, Command4, Command5, Command6, Command7,
    None,  // no control: nobody has the focus, or the focus stays where the screen has it
};
inline constexpr std::size_t kControls = 36;

enum class ControlKind {
    Label,
    List,          // single choice, unsorted; a click means a click on an item
    LineBox,       // one-line text box (the name box)
    MultiLineBox,  // multi-line text box; Tab leaves it
    Button,
};

// The window's faces; each screen maps them to its fonts.
enum class Face { Default, DefaultBold, Serif12, Serif12Italic, Serif13Italic, Serif28Italic };
enum class Colour { System, White, Red };
enum class Align { Left, Centre, Right };

enum class TaskKind;  // what a screen carries out after an action (ScreenContract.h)

// The names of the model's values, from the one table (WindowLayout.cpp): the window's names of
// the controls ("Label13"; "" for None), and the enumerators' own names for the rest
// ("MultiLineBox", "Serif12Italic", "ChooseFileAndSave").
std::string_view NameOf(Control control);
std::string_view NameOf(ControlKind kind);
std::string_view NameOf(Face face);
std::string_view NameOf(Colour colour);
std::string_view NameOf(Align align);
std::string_view NameOf(TaskKind kind);
// Returns the control with this window name, or None.
Control ControlNamed(std::string_view name);

// Layout figures are twips (1/1440 inch); a screen draws them at 15 to a pixel at 96 dpi,
// rounded to the nearest.
constexpr int Px(int twips) { return (twips + 7) / 15; }

// One control's place, size (twips, 1/1440 inch; 15 make one pixel at 96 dpi) and look.
struct ControlPlace {
    Control Id = Control::None;
    ControlKind Kind = ControlKind::Label;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    Face Font = Face::Default;
    Colour Fore = Colour::System;
    Align Alignment = Align::Left;
    bool WordWrap = false;         // a caption two lines high
    bool BackIsButtonText = false; // its back colour is the system's button-text colour
    bool VerticalScrollBar = false;
    std::string SpokenName;        // what screen readers call a box or list; "" for none
    // The shown sheet (Text4) lies over all of it, as the screens draw them: it is out of sight,
    // and takes no click, key or focus, while the sheet is shown.
    bool UnderSheet = false;
    std::string Start;             // its caption, or a box's text, when the window opens
    bool StartsEnabled = true;
};

// A straight red line across the window, from (X1, Y) to (X2, Y) in twips.
struct LinePlace {
    std::string Name;  // "Line1"
    int X1 = 0, Y = 0, X2 = 0;
    int WidthPx = 4;
};

// The window and every control and line in it: the one layout every screen draws.
struct Layout {
    int Width = 7920, Height = 7095;  // twips, all client area; black, borderless, fixed
    std::string Title = "Form1";
    // What screen readers call the window; its title stays the one above.
    std::string SpokenName = "Zenovaris Character Generator";
    std::vector<ControlPlace> Controls;  // all 36, in the order they are stacked (Text4 on top)
    std::vector<LinePlace> Lines;
    std::vector<Control> FocusOrder;     // the 14 controls that take the focus, in Tab order
    // All 36, in the order a screen reader reads them: the titles, the profile and the career
    // figures, each list under its caption, the instructions and the skills, the name, the
    // buttons, the credits.
    std::vector<Control> ReadingOrder;
};
// Returns the window's layout.
const Layout& WindowLayout();
// Returns the control's entry in the layout.
const ControlPlace& PlaceOf(Control control);

}  // namespace zenovaris
