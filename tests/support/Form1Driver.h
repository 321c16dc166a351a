#pragma once

#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "Form1.h"
#include "ScriptedSource.h"

namespace zenovaris {

// A real Form1, shown on the offscreen platform, driven by real mouse clicks and key presses.
// Its dice are scripted through `Dice()`, or come from any random source handed in (a
// SeededSource plays the same random career again from the same seed). Each driver's window keeps
// its settings in a configuration folder of its own, never the user's.
class Form1Driver {
public:
    // Where a click lands: the widget on top under the mouse, the point in it, and that point in
    // the window.
    struct Spot {
        QWidget* Widget = nullptr;
        QPoint At;
        QPoint InWindow;
    };

    // One choice of random play: a button, or a row of a list.
    struct Choice {
        const char* Control = nullptr;
        int Row = -1;  // -1 for a button
    };

    Form1Driver() : Form1Driver(std::make_unique<ScriptedSource>()) {}

    explicit Form1Driver(std::unique_ptr<RandomSource> source)
    {
        UseConfigFolder(config_.path());
        scripted_ = dynamic_cast<ScriptedSource*>(source.get());
        form_ = std::make_unique<Form1>(std::move(source));
        form_->show();
        exposed_ = QTest::qWaitForWindowExposed(form_.get());
        // A program that is not a test (the click benchmark) asks Exposed() itself.
        if (QTest::currentTestFunction() != nullptr) QVERIFY(exposed_);
    }

    Form1& Form() { return *form_; }
    const CharacterRecord& Record() const { return form_->Record(); }

    // Points the window's settings (XDG_CONFIG_HOME) at a folder: a later driver given the same
    // one starts as a later run of the program does.
    static void UseConfigFolder(const QString& folder) { qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder)); }
    QString ConfigFolder() const { return config_.path(); }
    bool Exposed() const { return exposed_; }

    // The scripted dice, for a driver made without a source or with a ScriptedSource.
    ScriptedSource& Dice()
    {
        if (scripted_ == nullptr) qFatal("these dice are not scripted");
        return *scripted_;
    }

    // ---- reading the window ------------------------------------------------------------------

    template <typename T = QWidget>
    T* Get(const char* name) const
    {
        T* widget = form_->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) qFatal("no control named %s", name);
        return widget;
    }

    QStringList Items(const char* list) const { return Items(Get<QListWidget>(list)); }

    static QStringList Items(const QListWidget* list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        return items;
    }

    QString Caption(const char* name) const
    {
        QWidget* widget = Get(name);
        if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
        if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
        if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
        return BoxText(qobject_cast<QPlainTextEdit*>(widget));
    }

    bool Enabled(const char* name) const { return Get(name)->isEnabled(); }
    QString Prompt() const { return Caption("Text2"); }

    // A list a user can choose from now: enabled, shown, and holding items.
    bool Open(const char* list) const
    {
        const auto* widget = Get<QListWidget>(list);
        return widget->isEnabled() && widget->isVisible() && widget->count() > 0;
    }

    // ---- the mouse ---------------------------------------------------------------------------

    // Clicks a push button in its middle, enabled or not.
    void Click(const char* button) { ClickAt(ButtonSpot(button)); }

    // Clicks the first item of a list with this text, enabled or not; false when there is none.
    bool ClickItem(const char* list, const QString& text)
    {
        auto* widget = Get<QListWidget>(list);
        const auto found = widget->findItems(text, Qt::MatchExactly);
        if (found.isEmpty()) return false;
        ClickAt(ItemSpot(widget, widget->row(found.first())));
        return true;
    }

    // Presses and releases the left button at a spot.
    static void ClickAt(const Spot& spot) { QTest::mouseClick(spot.Widget, Qt::LeftButton, {}, spot.At); }

    // The middle of a push button.
    Spot ButtonSpot(const char* button) const
    {
        auto* widget = Get<QPushButton>(button);
        return {widget, widget->rect().center(), widget->geometry().center()};
    }

    // The middle of a list item, scrolled into view, in the list's own viewport (whatever covers it).
    Spot ItemSpot(const char* list, int row) { return ItemSpot(Get<QListWidget>(list), row); }

    Spot ItemSpot(QListWidget* list, int row)
    {
        QWidget* viewport = list->viewport();
        const QPoint at = OffTheCorner(ItemRect(list, row).center());
        return {viewport, at, viewport->mapTo(form_.get(), at)};
    }

    // An item's rectangle in its list's viewport, scrolled into view first. Asking for the
    // rectangle lays out a list that was filled since its last layout, which Qt would otherwise do
    // later.
    static QRect ItemRect(QListWidget* list, int row)
    {
        QListWidgetItem* item = list->item(row);
        list->scrollToItem(item);
        return list->visualItemRect(item);
    }

    // The spot under a point of the window, as the mouse finds it: the widget on top there, or
    // the window itself.
    Spot SpotAt(QPoint inWindow) const
    {
        for (;;) {
            QWidget* widget = form_->childAt(inWindow);
            if (widget == nullptr) widget = form_.get();
            const QPoint at = widget->mapFrom(form_.get(), inWindow);
            if (!at.isNull()) return {widget, at, inWindow};
            // The test library takes a click at a widget's own 0,0 for a click at its middle.
            inWindow += QPoint(1, 0);
        }
    }

    // The control under a point of the window: a direct child of the window, or the window.
    QWidget* ControlAt(QPoint inWindow) const
    {
        QWidget* widget = form_->childAt(inWindow);
        if (widget == nullptr) return form_.get();
        while (widget->parentWidget() != form_.get()) widget = widget->parentWidget();
        return widget;
    }

    // The row of the item under a point of a list's viewport, or -1, as a click there will find
    // it: a list filled in this very click lays its items out later, and asking for an item's
    // rectangle brings that forward, as the press itself would.
    static int RowAt(const QListWidget* list, QPoint inViewport)
    {
        if (list->count() > 0) list->visualItemRect(list->item(0));
        return list->indexAt(inViewport).row();
    }

    // ---- the keyboard ------------------------------------------------------------------------

    // Types a text into a box one key press per character, as a keyboard would.
    static void Type(QWidget* box, const QString& text)
    {
        for (int i = 0; i < text.size(); ++i) {
            const int length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString piece = text.mid(i, length);
            QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, piece, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, piece, Qt::NoModifier);
            i += length - 1;
        }
    }

    // Pastes a text where the box's cursor is.
    static void Paste(QWidget* box, const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }

    // Pastes a text over the whole of a box's content, as a user would with the keyboard.
    void PasteOver(const char* box, const QString& text)
    {
        QWidget* widget = Get(box);
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    }

    // Replaces the name box's text the way a user does: select all, type.
    void TypeName(const QString& name)
    {
        auto* box = Get<QLineEdit>("Text3");
        box->selectAll();
        box->del();
        box->insert(name);
    }

    // ---- the steps of a scripted career ------------------------------------------------------

    // Starts a character with these six characteristics.
    void NewCharacter(int str, int dex, int end, int intel, int edu, int soc)
    {
        for (int value : {str, dex, end, intel, edu, soc}) Dice().TwoToTwelve(value);
        Click("Command1");
    }

    // Applies to a service with this enlistment roll, then serves the first term with this
    // survival roll; a refused application is drafted by `draftDie` (1..6) between the two.
    // False when the service is not in the list.
    bool Enlist(const QString& service, int enlistRoll = 12, int survivalRoll = 12, int draftDie = 0)
    {
        Dice().TwoToTwelve(enlistRoll);
        if (draftDie != 0) Dice().OneToSix(draftDie);
        Dice().TwoToTwelve(survivalRoll);
        return ClickItem("List1", service);
    }

    // A character of sevens (Social as given) applies and is accepted, survives its first term
    // and is offered the three skill tables for its two rolls.
    bool StartInService(const QString& service, int social = 7)
    {
        NewCharacter(7, 7, 7, 7, 7, social);
        return Enlist(service) && Items("List2").size() == 3;
    }

    // Rolls on a skill table with this die.
    bool RollOn(const QString& table, int die)
    {
        Dice().OneToSix(die);
        return ClickItem("List2", table);
    }

    // Picks an item of the open cascade list.
    bool Pick(const QString& item) { return ClickItem("List3", item); }

    // Spends the term's remaining skill rolls on Mechanical (Advanced Education 2, a row every
    // service shares, with no cascade); a term gives at most three.
    bool SpendSkillRolls()
    {
        for (int guard = 0; guard < 4 && Record().SkillRolls > 0; ++guard)
            if (!RollOn(QStringLiteral("Advanced Education"), 2)) return false;
        return Record().SkillRolls == 0 && Record().CascadeOpen == 0;
    }

    // Answers the end-of-term question by Yes or No; `rolls` are the decision's two-to-twelve
    // roll and then whatever the next term rolls.
    void Yes(const QList<int>& rolls) { Answer("Command6", rolls); }
    void No(const QList<int>& rolls) { Answer("Command7", rolls); }

    // Spends the rolls left and is granted another term by Yes; `draws` are that term's
    // two-to-twelve rolls in order (survival, commission or promotion, aging).
    bool NextTerm(const QList<int>& draws)
    {
        if (!SpendSkillRolls()) return false;
        const int terms = Record().Terms;
        Yes(QList<int>{12} + draws);
        return Record().Terms == terms + 1 && Dice().Pending() == 0 && !Items("List2").isEmpty();
    }

    // Spends the rolls left and leaves by a granted No: the Benefits and Cash buttons are open.
    bool MusterOut()
    {
        if (!SpendSkillRolls()) return false;
        No({5});
        return Caption("Command6") == QStringLiteral("Benefits") && Enabled("Command6") && Dice().Pending() == 0;
    }

    // One mustering-out roll on the benefits or the cash table, with this die.
    void Benefit(int die)
    {
        Dice().OneToSix(die);
        Click("Command6");
    }
    void Cash(int die)
    {
        Dice().OneToSix(die);
        Click("Command7");
    }

    // Plays a one-term Navy character with all characteristics 7 into mustering out: it enlists,
    // survives, takes Mechanical and Electronics, and leaves with a granted "No".
    void PlayToMusteringOut()
    {
        NewCharacter(7, 7, 7, 7, 7, 7);
        QVERIFY(Enlist(QStringLiteral("Navy")));
        QVERIFY(RollOn(QStringLiteral("Advanced Education"), 2));
        QVERIFY(RollOn(QStringLiteral("Advanced Education"), 3));
        No({5});
        QCOMPARE(Caption("Command6"), QStringLiteral("Benefits"));
    }

    // Goes on to the name step: its one mustering-out roll is taken as cash (1000 credits).
    void PlayToName()
    {
        PlayToMusteringOut();
        if (QTest::currentTestFailed()) return;
        Cash(1);
        QVERIFY(Enabled("Command2"));
    }

    // ---- random play -------------------------------------------------------------------------

    // Chooses at random among what is open for the next click, as a user following the prompt
    // would: the cascade list alone while it is open, else an item of an open list or Yes/No
    // (Benefits/Cash). Nothing when nothing is open: the character is dead or waits for its name.
    std::optional<Choice> ChooseAtRandom(std::mt19937& pick) const
    {
        std::vector<const char*> open;
        if (Open("List3")) {
            open.push_back("List3");
        } else {
            for (const char* list : {"List1", "List2"})
                if (Open(list)) open.push_back(list);
            for (const char* button : {"Command6", "Command7"})
                if (Enabled(button)) open.push_back(button);
        }
        if (open.empty()) return std::nullopt;
        Choice choice{open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(pick)]};
        if (const auto* list = qobject_cast<const QListWidget*>(Get(choice.Control)))
            choice.Row = std::uniform_int_distribution<int>(0, list->count() - 1)(pick);
        return choice;
    }

    void Make(const Choice& choice)
    {
        if (choice.Row < 0)
            Click(choice.Control);
        else
            ClickAt(ItemSpot(choice.Control, choice.Row));
    }

    // Plays careers at random, a new character after each death, until the name is asked for;
    // false when none of `careers` got there.
    bool PlayToNameAtRandom(std::mt19937& pick, int careers = 1000)
    {
        for (int career = 0; career < careers; ++career) {
            Click("Command1");
            for (int click = 0; click < kClicksPerCareer; ++click) {
                const std::optional<Choice> choice = ChooseAtRandom(pick);
                if (!choice) break;
                Make(*choice);
            }
            if (Enabled("Command2")) return true;
        }
        return false;
    }

    // Far above any career's clicks: a career that takes more is stuck.
    static constexpr int kClicksPerCareer = 1000;

    // ---- the outside world, in the test's hands where it asks --------------------------------

    // From now on the save dialog answers what `answer` returns ("" for a cancelled dialog);
    // SaveAsks() counts the times it is shown.
    void AnswerSaves(std::function<QString()> answer)
    {
        form_->SetSaveChooser([this, answer = std::move(answer)](QWidget*) {
            ++saveAsks_;
            return answer();
        });
    }
    void AnswerSaves(const QString& path) { AnswerSaves([path] { return path; }); }

    // From now on the printer keeps every sheet text it is handed in Printed() and answers what
    // `answer` returns ("" for printed, else the message for the user).
    void AnswerPrints(std::function<QString()> answer)
    {
        form_->SetSheetPrint([this, answer = std::move(answer)](const QString& text) {
            printed_ << text;
            return answer();
        });
    }
    void AnswerPrints(const QString& error) { AnswerPrints([error] { return error; }); }

    // From now on the printer keeps every sheet text it is handed, and each print stays out until
    // the test ends it with EndPrint.
    void HoldPrints()
    {
        form_->SetSheetPrint([this](const QString& text, Form1::PrintDone done) {
            printed_ << text;
            held_.push_back(std::move(done));
        });
    }
    int PrintsOut() const { return static_cast<int>(held_.size()); }
    // Ends the print out longest with this answer ("" for printed).
    void EndPrint(const QString& answer = {})
    {
        if (held_.empty()) qFatal("no print is out");
        const Form1::PrintDone done = std::move(held_.front());
        held_.erase(held_.begin());
        done(answer);
    }

    // From now on every message for the user is kept in Told() instead of shown.
    void KeepMessages()
    {
        form_->SetReporter([this](const QString& message) { told_ << message; });
    }

    int SaveAsks() const { return saveAsks_; }
    const QStringList& Printed() const { return printed_; }
    const QStringList& Told() const { return told_; }

    // Forgets what the outside world was handed so far.
    void ForgetOutside()
    {
        saveAsks_ = 0;
        printed_.clear();
        told_.clear();
    }

    // Saves the sheet, the dialog answered with `path`; returns the messages told.
    QStringList SaveTo(const QString& path)
    {
        AnswerSaves(path);
        KeepMessages();
        ForgetOutside();
        Click("Command3");
        return told_;
    }

    // Prints the sheet, the printer answering `error`; returns the messages told.
    QStringList PrintWith(const QString& error)
    {
        AnswerPrints(error);
        KeepMessages();
        ForgetOutside();
        Click("Command4");
        return told_;
    }

private:
    void Answer(const char* button, const QList<int>& rolls)
    {
        for (int roll : rolls) Dice().TwoToTwelve(roll);
        Click(button);
    }

    static QPoint OffTheCorner(QPoint at) { return at.isNull() ? QPoint(1, 0) : at; }

    QTemporaryDir config_;
    ScriptedSource* scripted_ = nullptr;
    std::unique_ptr<Form1> form_;
    std::vector<Form1::PrintDone> held_;
    bool exposed_ = false;
    int saveAsks_ = 0;
    QStringList printed_;
    QStringList told_;
};

}  // namespace zenovaris
