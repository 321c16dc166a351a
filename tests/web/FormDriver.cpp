// Plays the form model with no screen, one action per line of standard input, and prints the
// whole state after each action as one JSON line: the native side of the two-screens test.
//
//   {"Do": "start", "Seed": 7}                          a new model, its dice seeded
//   {"Do": "click", "Control": "List1", "Item": "Navy"}  a click (Item only for a list)
//   {"Do": "type", "Control": "Text3", "Text": "Anna"}   the user's text in a box, CRLF breaks
//   {"Do": "return"}                                     Return in the name box
//   {"Do": "replay", "Code": "B..."}                     a new model started from a replay code
//   {"Do": "layout"}                                     the layout table
//
// Each answer holds every control's state, the focus, the Tab order, the draws the action took
// from the dice (so another screen can be handed the same ones), what the screen must carry out
// (for a save, the text file's and the JSON file's bytes, as the desktop writes them, and the
// file name the page offers under each type), the dice panel's lines and, for a replay, why the
// code could not be played ("" when it was).
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EngineSource.h"
#include "FormModel.h"
#include "LogLines.h"

using namespace zenovaris;

using nlohmann::json;

namespace {

// The desktop's engine from a seed, keeping every draw it gives. New Character does not reseed
// it, so a session goes on from its seed; a replay reseeds it from the code's.
class LoggingSource final : public RandomSource {
public:
    explicit LoggingSource(std::uint64_t seed) : engine_(seed) {}
    double Next() override
    {
        const double draw = coded_ ? coded_->Next() : static_cast<double>(engine_() >> 11) * 0x1.0p-53;
        taken_.push_back(draw);
        return draw;
    }
    void ReseedFromClock() override {}
    bool Reseed(const DiceSeed& seed) override
    {
        coded_ = std::make_unique<Coded>();
        return coded_->Reseed(seed);
    }
    std::optional<DiceSeed> LastSeed() const override { return coded_ ? coded_->LastSeed() : std::nullopt; }
    std::vector<double> Take() { return std::exchange(taken_, {}); }

private:
    class Coded final : public EngineSource {
    public:
        void ReseedFromClock() override {}
    };
    std::mt19937_64 engine_;
    std::unique_ptr<Coded> coded_;
    std::vector<double> taken_;
};

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

json Names(const std::vector<Control>& controls)
{
    json names = json::array();
    for (Control control : controls) names.push_back(std::string(NameOf(control)));
    return names;
}

json LayoutJson()
{
    const Layout& layout = WindowLayout();
    json controls = json::array();
    for (const ControlPlace& place : layout.Controls)
        controls.push_back({{"Name", std::string(NameOf(place.Id))},
                            {"Left", place.Left}, {"Top", place.Top}, {"Width", place.Width}, {"Height", place.Height}});
    json lines = json::array();
    for (const LinePlace& line : layout.Lines)
        lines.push_back({{"Name", line.Name}, {"X1", line.X1}, {"Y", line.Y}, {"X2", line.X2}, {"WidthPx", line.WidthPx}});
    return {{"Width", layout.Width}, {"Height", layout.Height}, {"Controls", controls}, {"Lines", lines},
            {"FocusOrder", Names(layout.FocusOrder)}};
}

std::string& BoxOf(ScreenInput& input, Control control)
{
    switch (control) {
    case Control::Text1: return input.Text1;
    case Control::Text2: return input.Text2;
    case Control::Text3: return input.Text3;
    default: return input.Text4;
    }
}

}  // namespace

int main()
{
    std::unique_ptr<LoggingSource> source;
    std::unique_ptr<FormModel> model;
    ScreenInput input;  // what the screen shows in the boxes, and where the focus is
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        const json action = json::parse(line);
        const std::string what = action.at("Do");
        if (what == "layout") {
            std::cout << LayoutJson().dump() << '\n' << std::flush;
            continue;
        }
        Task task;
        std::string problem;
        if (what == "replay") {
            source = std::make_unique<LoggingSource>(1);
            model = std::make_unique<FormModel>(*source);
            problem = model->Replay(action.at("Code").get<std::string>());
            input = ScreenInput{};
            input.Focus = model->State().Focus;
        } else if (what == "start") {
            source = std::make_unique<LoggingSource>(action.value("Seed", std::uint64_t{1}));
            model = std::make_unique<FormModel>(*source);
            input = ScreenInput{};
            input.Focus = model->State().Focus;
        } else if (what == "click") {
            const Control control = ControlNamed(action.at("Control").get<std::string>());
            // A click gives the control the focus before its handler runs, on either screen.
            input.Focus = control;
            task = model->Click(control, action.value("Item", std::string()), input);
        } else if (what == "type") {
            const Control control = ControlNamed(action.at("Control").get<std::string>());
            BoxOf(input, control) = action.at("Text").get<std::string>();
            input.Focus = control;
        } else if (what == "return") {
            input.Focus = Control::Text3;
            task = model->ReturnInNameBox(input);
        } else {
            std::cerr << "unknown action: " << line << '\n';
            return 2;
        }
        const FormState& state = model->State();
        // After an action the boxes show what the model wrote; typing changes only the screen.
        if (what != "type") {
            for (Control box : {Control::Text1, Control::Text2, Control::Text3, Control::Text4})
                BoxOf(input, box) = state[box].Text;
            if (state.Focus != Control::None) input.Focus = state.Focus;
        }
        json controls = json::array();
        for (std::size_t i = 0; i < kControls; ++i) {
            const Control control = static_cast<Control>(i);
            const ControlState& c = state.Controls[i];
            const bool box = control == Control::Text1 || control == Control::Text2 || control == Control::Text3 ||
                             control == Control::Text4;
            controls.push_back({{"Name", std::string(NameOf(control))}, {"Caption", c.Caption},
                                {"Text", box ? BoxOf(input, control) : c.Text}, {"Enabled", c.Enabled},
                                {"Visible", c.Visible}, {"Items", c.Items}});
        }
        json answer = {
            {"Controls", controls},
            {"Focus", std::string(NameOf(input.Focus))},
            {"TabOrder", Names(state.TabOrder)},
            {"Draws", source->Take()},
            {"Task", {{"What", std::string(NameOf(task.What))}, {"BytesHex", Hex(task.Bytes)}, {"JsonHex", Hex(task.Json)},
                        {"Text", task.Text}, {"SuggestedName", task.SuggestedName}}},
            {"DiceLines", LogLines(model->Record())},
            {"Code", model->ReplayCode()},
        };
        if (task.What == TaskKind::ChooseFileAndSave) {
            // The file name the page offers under each type.
            json types = json::array();
            for (const SaveType& type : SaveTypes())
                types.push_back({{"Key", std::string(type.Key)}, {"Name", task.OfferedNameWithExtension(type)}});
            answer["Task"]["Types"] = types;
        }
        if (what == "replay") answer["Problem"] = problem;
        std::cout << answer.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
    }
    return 0;
}
