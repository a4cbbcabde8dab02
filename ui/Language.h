// The program's language: Japanese (the texts as written in the code, and the default) or English
// (the translation built from translations/dbsf_en.ts). Qt's own texts (the edit boxes' menu, the
// standard buttons and dialogs) follow: in Japanese they come from Qt's installed qtbase_ja.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace dbsf::ui {

enum class Language { Japanese, English };

// "--lang ja" or "--lang en" (also "--lang=en") among the arguments wins; otherwise English when the
// user's first UI language is English, else Japanese. A --lang without a known value gives nothing
// and the cause in `error`.
std::optional<Language> ChooseLanguage(const QStringList& arguments, const QStringList& uiLanguages, QString* error);

// The translators of one language, installed into the application while this object lives.
class Translations {
 public:
  Translations() = default;
  ~Translations();
  Translations(const Translations&) = delete;
  Translations& operator=(const Translations&) = delete;

  // Installs Qt's own translation for `language` (found in Qt's translations folder) and, for
  // English, the program's. Returns false when one of them could not be loaded; what did load
  // stays installed, and the program runs on in the texts it has.
  bool install(Language language);
  Language language() const { return m_language; }
  QStringList missing() const { return m_missing; }  // the files that did not load

 private:
  void removeAll();
  std::vector<std::unique_ptr<QTranslator>> m_translators;
  Language m_language = Language::Japanese;
  QStringList m_missing;
};

// The language the program runs in (Japanese until Translations::install says otherwise).
Language CurrentLanguage();

// The language the arguments (argv, the program's name first) and the user's UI languages choose,
// installed into `translations`. A bad --lang is reported on standard error and gives false (the
// program then ends).
bool ChooseAndInstallLanguage(const QStringList& arguments, Translations& translations);

}  // namespace dbsf::ui
