// The program's language: chosen by --lang or the user's first UI language; Qt's own texts in
// Japanese from Qt's installed translation; the English translation built into the program.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "Language.h"
#include "MessageTexts.h"
#include "UiTestSupport.h"

using namespace dbsf;
using ui::Language;

class LanguageTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { uitest::PrepareApplication(); }

  void argumentsAndTheFirstUiLanguageChoose() {
    struct Row {
      const char* name;
      QStringList arguments;
      QStringList uiLanguages;
      std::optional<Language> expected;
    };
    const Row rows[] = {
        {"no arguments, Japanese user", {}, {"ja-JP", "en-US"}, Language::Japanese},
        {"no arguments, English user", {}, {"en-US", "ja-JP"}, Language::English},
        {"English second only", {}, {"de-DE", "en-GB"}, Language::Japanese},
        {"bare en", {}, {"en"}, Language::English},
        {"no UI languages at all", {}, {}, Language::Japanese},
        {"--lang en beats a Japanese user", {"--lang", "en"}, {"ja-JP"}, Language::English},
        {"--lang=ja beats an English user", {"--lang=ja"}, {"en-US"}, Language::Japanese},
        {"the last --lang wins", {"--lang", "en", "--lang", "ja"}, {"en-US"}, Language::Japanese},
        {"--lang without a value", {"--lang"}, {"en-US"}, std::nullopt},
        {"--lang with another language", {"--lang", "fr"}, {"en-US"}, std::nullopt},
        {"English-like is not English", {"--lang", "english"}, {}, std::nullopt},
    };
    for (const Row& row : rows) {
      QString error;
      const std::optional<Language> chosen = ui::ChooseLanguage(row.arguments, row.uiLanguages, &error);
      QVERIFY2(chosen == row.expected, row.name);
      QVERIFY2(chosen.has_value() == error.isEmpty(), row.name);
      if (!chosen) QVERIFY2(error.contains("--lang"), qPrintable(error));
    }
  }

  void qtsOwnTextsComeOutInJapanese() {
    ui::Translations translations;
    QVERIFY2(translations.install(Language::Japanese), qPrintable(translations.missing().join(", ")));
    // The texts of Qt's Japanese translation (qtbase_ja): the edit box's menu and a standard button.
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text().section(QLatin1Char('\t'), 0, 0);  // without the shortcut
    QVERIFY2(texts.contains(QStringLiteral("元に戻す(&U)")), qPrintable(texts.join("|")));
    QVERIFY(!texts.contains("&Undo"));
    QDialogButtonBox box(QDialogButtonBox::Close);
    QCOMPARE(box.button(QDialogButtonBox::Close)->text(), QStringLiteral("閉じる"));
  }

  void warningsAreTheCoresJapaneseAndHaveEnglish() {
    // Every refusal with every box to blame (and none), and two boxes together.
    std::vector<Outcome> outcomes;
    for (const Refusal refusal : ui::AllRefusals()) {
      outcomes.push_back(Outcome{refusal, std::nullopt, "", ""});
      for (const BoxInfo& info : Boxes()) outcomes.push_back(Outcome{refusal, info.box, "", ""});
    }
    outcomes.push_back(Outcome{Refusal::NoSpectrum, Box::Text3, "", "", {Box::Text3, Box::Text4}});
    const auto hasJapanese = [](const QString& text) {
      for (const QChar c : text) {
        if (c.unicode() > 0x3000) return true;
      }
      return false;
    };
    ui::Translations translations;
    QVERIFY(translations.install(Language::Japanese));
    for (const Outcome& o : outcomes) {
      QCOMPARE(ui::MessageText(o), QString::fromStdString(JapaneseMessage(o)));
    }
    QVERIFY(translations.install(Language::English));
    for (const Outcome& o : outcomes) {
      const QString text = ui::MessageText(o);
      QVERIFY2(!text.trimmed().isEmpty() && !hasJapanese(text), qPrintable(text));
    }
    // A row named in English.
    QCOMPARE(ui::MessageText(Outcome{Refusal::DistanceNotPositive, Box::Text9, "", ""}),
             QString("  Focus-skin distance must be more than 0 cm  "));
    // The two limits of the core have texts of their own, the same statement in both languages.
    struct Exact {
      Refusal refusal;
      std::optional<Box> box;
      const char* japanese;
      const char* english;
    };
    const Exact exact[] = {
        {Refusal::AirKermaTooHigh, std::nullopt, "  空気カーマが 10⁹ mGy（1 MGy）を超えています：患者の被ばくとしてあり得ない値です  ",
         "  The air kerma is above 10⁹ mGy (1 MGy), far beyond any exposure of a patient  "},
        {Refusal::FocusSurfaceTooNear, Box::Text9, "  焦点-入射表面間距離が 0.0001 cm（1 µm）未満です：焦点がこれほど表面に近づくことはありません  ",
         "  Focus-skin distance is below 0.0001 cm (1 µm), nearer than any focal spot comes to a surface  "},
    };
    for (const Exact& e : exact) {
      const Outcome o{e.refusal, e.box, "", ""};
      QCOMPARE(ui::MessageText(o), QString::fromUtf8(e.english));
      QVERIFY(translations.install(Language::Japanese));
      QCOMPARE(ui::MessageText(o), QString::fromUtf8(e.japanese));
      QCOMPARE(QString::fromStdString(JapaneseMessage(o)), QString::fromUtf8(e.japanese));
      QVERIFY(translations.install(Language::English));
    }
  }

  void englishHasTheProgramsTranslationAndQtsOwnTexts() {
    ui::Translations translations;
    QVERIFY2(translations.install(Language::English), qPrintable(translations.missing().join(", ")));
    QCOMPARE(ui::CurrentLanguage(), Language::English);
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QCOMPARE(menu->actions().front()->text().section(QLatin1Char('\t'), 0, 0), QString("&Undo"));
    QCOMPARE(QCoreApplication::translate("Form1", "この条件で計算する"), QString("Calculate"));
    translations.install(Language::Japanese);
    QCOMPARE(QCoreApplication::translate("Form1", "この条件で計算する"), QStringLiteral("この条件で計算する"));
  }
};

QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
