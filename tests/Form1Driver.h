#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QtTest>

#include <memory>

#include "Form1.h"
#include "ScriptedSource.h"

// A real Form1, shown on the offscreen platform, driven by real mouse clicks, with dice the
// test scripts through `Dice()`.
class Form1Driver {
public:
    Form1Driver()
    {
        auto source = std::make_unique<ScriptedSource>();
        source_ = source.get();
        form_ = std::make_unique<Form1>(std::move(source));
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    Form1& Form() { return *form_; }
    const CharacterRecord& Record() const { return form_->Record(); }
    ScriptedSource& Dice() { return *source_; }

    template <typename T = QWidget>
    T* Get(const char* name) const
    {
        T* widget = form_->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) qFatal("no control named %s", name);
        return widget;
    }

    // Clicks a push button in its middle, enabled or not.
    void Click(const char* button) { QTest::mouseClick(Get<QPushButton>(button), Qt::LeftButton); }

    // Clicks the first item of a list with this text; fails the test when there is none.
    bool ClickItem(const char* list, const QString& text)
    {
        auto* widget = Get<QListWidget>(list);
        const auto found = widget->findItems(text, Qt::MatchExactly);
        if (found.isEmpty()) return false;
        widget->scrollToItem(found.first());
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, widget->visualItemRect(found.first()).center());
        return true;
    }

    QStringList Items(const char* list) const
    {
        QStringList items;
        auto* widget = Get<QListWidget>(list);
        for (int i = 0; i < widget->count(); ++i) items << widget->item(i)->text();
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

    // Starts a character with these six characteristics.
    void NewCharacter(int str, int dex, int end, int intel, int edu, int soc)
    {
        for (int value : {str, dex, end, intel, edu, soc}) source_->TwoToTwelve(value);
        Click("Command1");
    }

    // Plays a one-term Navy character with all characteristics 7 into mustering out: it enlists,
    // survives, takes Mechanical and Electronics, and leaves with a granted "No".
    void PlayToMusteringOut()
    {
        NewCharacter(7, 7, 7, 7, 7, 7);
        source_->TwoToTwelve(12).TwoToTwelve(12);
        QVERIFY(ClickItem("List1", QStringLiteral("Navy")));
        source_->OneToSix(2).OneToSix(3);
        QVERIFY(ClickItem("List2", QStringLiteral("Advanced Education")));
        QVERIFY(ClickItem("List2", QStringLiteral("Advanced Education")));
        source_->TwoToTwelve(5);
        Click("Command7");
        QCOMPARE(Caption("Command6"), QStringLiteral("Benefits"));
    }

    // Goes on to the name step: its one mustering-out roll is taken as cash (1000 credits).
    void PlayToName()
    {
        PlayToMusteringOut();
        if (QTest::currentTestFailed()) return;
        source_->OneToSix(1);
        Click("Command7");
        QVERIFY(Enabled("Command2"));
    }

private:
    ScriptedSource* source_ = nullptr;
    std::unique_ptr<Form1> form_;
};
