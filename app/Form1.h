#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QWidget>

#include "CharacterRecord.h"
#include "Controls.h"
#include "Dice.h"
#include "RandomSource.h"
#include "SaveNames.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The program's one window: every control, the one record, and the handlers that drive a
// character through its career.
class Form1 : public QWidget {
public:
    // What the user chose in the save dialog: the file ("" when none) and the file type's filter.
    struct SaveChoice {
        // Implicit, so a chooser that only names a file chooses a text file.
        SaveChoice(QString path = {}, QString filter = TextFilter()) : Path(std::move(path)), Filter(std::move(filter)) {}
        QString Path;
        QString Filter;
    };
    static QString TextFilter() { return ToQString(FileTypeOf(SheetType::Text).Filter); }
    static QString PdfFilter() { return ToQString(FileTypeOf(SheetType::Pdf).Filter); }
    // Asks the user for the file to save to; the dialog opens on what is offered (a folder and a
    // file name in it, and a filter).
    using SaveChooser = std::function<SaveChoice(QWidget* parent, const SaveChoice& offered)>;
    // Prints a sheet text; returns "" or a message for the user.
    using SheetPrint = std::function<QString(const QString& sheetText)>;
    // Tells the user one message.
    using Reporter = std::function<void(const QString& message)>;

    explicit Form1(std::unique_ptr<RandomSource> source = MakeClockSource(), QWidget* parent = nullptr);

    // Seams for tests; each defaults to the real thing (a save dialog, the default printer,
    // a message box).
    void SetSaveChooser(SaveChooser chooser) { saveChooser_ = std::move(chooser); }
    // A chooser that pays no heed to what is offered.
    void SetSaveChooser(std::function<SaveChoice(QWidget* parent)> chooser)
    {
        saveChooser_ = [chooser = std::move(chooser)](QWidget* parent, const SaveChoice&) { return chooser(parent); };
    }
    void SetSheetPrint(SheetPrint print) { sheetPrint_ = std::move(print); }
    void SetReporter(Reporter reporter) { reporter_ = std::move(reporter); }

    const CharacterRecord& Record() const { return record_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class TestForm1;  // reaches the prompt writes directly

    void CreateControls();
    // Runs a handler, then keeps the focus on the work (see Form1.cpp).
    void Handle(const std::function<void()>& handler);
    // Returns the control that takes the user's next choice.
    QWidget* NextChoice() const;
    std::array<QWidget*, 14> FocusOrder() const;
    bool CoveredBySheet(const QWidget* control) const;

    // Handlers.
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void List1_Click(const QString& item);
    void List2_Click(const QString& item);
    void List3_Click(const QString& item);

    // Rule sequences shared by the handlers.
    void TermOfService();
    void ReportTerm(bool firstTerm);
    void DecideNextTerm();
    void GoOn(bool anotherTerm, const QString& anotherTermMessage, const QString& leavingMessage);
    void YesMode();
    void NoMode();
    void BenefitsMode();
    void CashMode();
    void MusterOut();
    void OpenCascade(const std::vector<std::string_view>& items);
    void OfferSkillTables();
    void EndOnDeath();
    void ShowMusterChoice();
    void AskForName();
    void ShowSkillText();

    // Prompt writes and label refreshes. Within a handler the prompt's lines gather in
    // pendingPrompt_, and Handle writes the box once at the end; elsewhere each writes the box.
    void SetPrompt(const QString& message);
    void AppendPrompt(const QString& message);
    void AppendPromptNoBreak(const QString& message);
    void SetPromptNoBreak(const QString& message);
    QString PromptText() const;
    void WritePrompt(const QString& text);
    void RefreshProfile();
    void RefreshCareer();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Label17 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label20 = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label22 = nullptr;
    ItemList* List1 = nullptr;
    ItemList* List2 = nullptr;
    ItemList* List3 = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QPlainTextEdit* Text4 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;

    int handling_ = 0;  // handlers running (Handle)
    std::optional<QString> pendingPrompt_;

    CharacterRecord record_;
    std::unique_ptr<RandomSource> source_;
    Dice dice_{*source_};
    SaveChooser saveChooser_;
    // Where the last save in this run went, and as what type: the save dialog opens there.
    QString saveFolder_;
    SheetType saveType_ = kSheetFileTypes.front().Type;
    SheetPrint sheetPrint_;
    Reporter reporter_;
};
