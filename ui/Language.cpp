#include "Language.h"

#include <cstdio>

#include <QLibraryInfo>
#include <QLocale>

namespace dbsf::ui {

namespace {
Language g_current = Language::Japanese;

std::optional<Language> LanguageOfCode(const QString& code) {
  if (code == QLatin1String("ja")) return Language::Japanese;
  if (code == QLatin1String("en")) return Language::English;
  return std::nullopt;
}
}  // namespace

std::optional<Language> ChooseLanguage(const QStringList& arguments, const QStringList& uiLanguages, QString* error) {
  std::optional<QString> chosen;
  for (int k = 0; k < arguments.size(); ++k) {
    const QString& a = arguments[k];
    if (a == QLatin1String("--lang")) {
      chosen = k + 1 < arguments.size() ? arguments[k + 1] : QString();
      ++k;
    } else if (a.startsWith(QLatin1String("--lang="))) {
      chosen = a.mid(7);
    }
  }
  if (chosen) {
    if (const auto language = LanguageOfCode(*chosen)) return language;
    if (error) *error = QStringLiteral("--lang takes ja or en, not \"%1\"").arg(*chosen);
    return std::nullopt;
  }
  // The first UI language decides: "en", "en-US", "en_GB" are English; anything else, Japanese.
  if (!uiLanguages.isEmpty()) {
    const QString first = uiLanguages.front();
    if (first == QLatin1String("en") || first.startsWith(QLatin1String("en-")) || first.startsWith(QLatin1String("en_"))) {
      return Language::English;
    }
  }
  return Language::Japanese;
}

Translations::~Translations() { removeAll(); }

void Translations::removeAll() {
  for (auto& t : m_translators) QCoreApplication::removeTranslator(t.get());
  m_translators.clear();
}

bool Translations::install(Language language) {
  removeAll();
  m_missing.clear();
  m_language = language;
  g_current = language;
  const auto load = [this](const QString& name, const QString& directory) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, directory)) {
      m_missing << directory + QLatin1Char('/') + name + QLatin1String(".qm");
      return;
    }
    QCoreApplication::installTranslator(translator.get());
    m_translators.push_back(std::move(translator));
  };
  const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (language == Language::Japanese) {
    load(QStringLiteral("qtbase_ja"), qtFolder);
  } else {
    // Qt's own texts are English without a translation; the program's come from its resources.
    load(QStringLiteral("dbsf_en"), QStringLiteral(":/i18n"));
  }
  return m_missing.isEmpty();
}

Language CurrentLanguage() { return g_current; }

bool ChooseAndInstallLanguage(const QStringList& arguments, Translations& translations) {
  QString error;
  const std::optional<Language> language = ChooseLanguage(arguments.mid(1), QLocale::system().uiLanguages(), &error);
  if (!language) {
    std::fprintf(stderr, "dbsf: %s\n", qPrintable(error));
    return false;
  }
  if (!translations.install(*language)) {
    std::fprintf(stderr, "dbsf: translation not loaded: %s\n", qPrintable(translations.missing().join(", ")));
  }
  return true;
}

}  // namespace dbsf::ui
