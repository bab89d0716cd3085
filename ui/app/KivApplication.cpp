#include "ui/app/KivApplication.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kiv {

bool SetupKivApplication(QApplication& application, const QString& name) {
  QApplication::setApplicationName(name);
  QApplication::setApplicationDisplayName(QString());
  QApplication::setOrganizationName(QStringLiteral("Trellmoor"));
  // Dates, numbers and Qt's own dialogs in Japanese whatever the user's locale: the texts
  // of the suite are Japanese and a mixed window reads badly.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));

  auto* translator = new QTranslator(&application);
  const bool isLoaded =
      translator->load(QStringLiteral("qtbase_ja"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QApplication::installTranslator(translator);
  if (!isLoaded) delete translator;

  // The desktop's default family first (it reads Latin best), the CJK family for the rest;
  // without it a desktop whose default font has no kana shows boxes.
  QFont font = QApplication::font();
  QStringList families = font.families();
  if (families.isEmpty()) families << font.family();
  if (!families.contains(QLatin1String(kCjkFallbackFamily))) {
    families << QLatin1String(kCjkFallbackFamily);
  }
  font.setFamilies(families);
  QApplication::setFont(font);
  return isLoaded;
}

TKivApplication::TKivApplication(int& argc, char** argv, const QString& name)
    : QApplication(argc, argv) {
  FIsTranslationLoaded = SetupKivApplication(*this, name);
}

}  // namespace kiv
