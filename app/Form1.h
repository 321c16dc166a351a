#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <QStringList>
#include <QWidget>

#include "CharacterRecord.h"
#include "Controls.h"
#include "FormModel.h"
#include "RandomSource.h"

namespace zenovaris {

// The program's one window: the Qt screen of the form model. It builds every control from the
// model's layout, hands the user's clicks and keys to the model, draws what changed, and carries
// out what the model asks: the save dialog, printing, messages and quitting.
class Form1 : public QWidget {
public:
    // What the user chose in the save dialog: the file ("" when none) and the file type's filter.
    struct SaveChoice {
        // Implicit, so a chooser that only names a file chooses a text file.
        SaveChoice(QString path = {}, QString filter = TextFilter()) : Path(std::move(path)), Filter(std::move(filter)) {}
        QString Path;
        QString Filter;
    };
    static QString TextFilter() { return ToQString(SaveTypeNamed("text").Filter); }
    static QString PdfFilter() { return ToQString(SaveTypeNamed("pdf").Filter); }
    static QString JsonFilter() { return ToQString(SaveTypeNamed("json").Filter); }
    // Asks the user for the file to save to; the dialog opens on what is offered (a folder and a
    // file name in it, and a filter).
    using SaveChooser = std::function<SaveChoice(QWidget* parent, const SaveChoice& offered)>;
    // Takes how a print went: "" or a message for the user. Called on the window's thread.
    using PrintDone = std::function<void(const QString& message)>;
    // Prints a sheet text and calls `done` once it is printed or given up: at once, or later
    // while the window goes on.
    using SheetPrint = std::function<void(const QString& sheetText, PrintDone done)>;
    // Tells the user one message.
    using Reporter = std::function<void(const QString& message)>;

    explicit Form1(std::unique_ptr<RandomSource> source = MakeClockSource(), QWidget* parent = nullptr);
    ~Form1() override;

    // Seams for tests; each defaults to the real thing (a save dialog, the default printer in the
    // background, a message box).
    void SetSaveChooser(SaveChooser chooser) { saveChooser_ = std::move(chooser); }
    // A chooser that pays no heed to what is offered.
    void SetSaveChooser(std::function<SaveChoice(QWidget* parent)> chooser)
    {
        saveChooser_ = [chooser = std::move(chooser)](QWidget* parent, const SaveChoice&) { return chooser(parent); };
    }
    void SetSheetPrint(SheetPrint print) { sheetPrint_ = std::move(print); }
    // A printer that answers at once.
    void SetSheetPrint(std::function<QString(const QString& sheetText)> print)
    {
        sheetPrint_ = [print = std::move(print)](const QString& text, const PrintDone& done) { done(print(text)); };
    }
    void SetReporter(Reporter reporter) { reporter_ = std::move(reporter); }

    const CharacterRecord& Record() const { return model_.Record(); }
    const FormModel& Model() const { return model_; }
    // Rebuilds the window from a replay code, as the user's clicks from New Character on would
    // have left it. Returns "" or why the code cannot be played; the window is then unchanged.
    std::string Replay(const std::string& code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void CreateControls();
    QWidget* Widget(Control control) const { return widgets_[static_cast<std::size_t>(control)]; }
    Control ControlOf(const QWidget* widget) const;
    // Hands one click, or Return in the name box, to the model; then draws and carries out.
    void Act(Control control, const QString& item);
    void ReturnInNameBox();
    ScreenInput Input() const;
    void Finish(Control control, Task task);
    // Draws what the model changed since the last drawing, and places the focus.
    void Draw();
    void DrawControl(Control control, const ControlState& now);
    // Speaks what the model's last announcement says, once.
    void Speak();
    // The focus ring's place round a control: the window's own black all round it.
    static QRegion FocusRing(const QWidget* control);
    void UpdateFocusRing(QWidget* from, QWidget* to);
    void CarryOut(Task task);
    void Save(const Task& task);
    // Takes a print back from the printer, and draws and tells what the model makes of it.
    void PrintBack(const QString& message);
    // Tells a message, once no dialog of the window's is open.
    void Tell(const QString& message);
    void TellHeldMessages();
    // Reads where the save dialog opened last, in this run or an earlier one, once.
    void ReadSaveSettings();
    void WriteSaveSettings() const;

    // The controls, by Control; each has its window name as its objectName.
    std::array<QWidget*, kControls> widgets_{};
    Announcer* announcer_ = nullptr;
    QMetaObject::Connection focusRingUpdates_;
    unsigned spokenRevision_ = 0;  // the model's announcement spoken last
    std::array<unsigned, kControls> drawnRevision_{};  // the model's revision of each control drawn last
    // The boxes the user edited since the model last took their text (Text1 to Text4).
    std::array<bool, 4> edited_{};
    int drawing_ = 0;  // drawings running (Draw)

    std::unique_ptr<RandomSource> source_;
    FormModel model_{*source_};
    SaveChooser saveChooser_;
    // Where the last save went, in this run or an earlier one, and as what type: the save dialog
    // opens there. Kept in the user's settings.
    QString saveFolder_;
    const SaveType* saveType_ = &SaveTypes().front();
    bool saveSettingsRead_ = false;
    SheetPrint sheetPrint_;
    Reporter reporter_;
    int dialogs_ = 0;            // dialogs of the window's open now
    QStringList heldMessages_;   // messages waiting for them to close
    bool busyShown_ = false;     // the busy pointer of a print under way is shown
};

}  // namespace zenovaris
