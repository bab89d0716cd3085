#include "ui/app/KivApplication.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "automation/ProgramLauncher.h"

namespace kiv {

namespace {

// The state of the one start under way; a process starts its window library once.
QtMessageHandler gPreviousHandler = nullptr;
std::string gProgramName;
std::vector<std::pair<QtMsgType, QString>> gHeldMessages;

void StartMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    // The only fatal message of a start is the platform's: tell it as the suite tells it,
    // before the library would abort.
    std::fputs((NoDisplayMessage(gProgramName) + "\n").c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(kExitNoDisplay);
  }
  gHeldMessages.emplace_back(type, message);
}

}  // namespace

TDisplayStartGuard::TDisplayStartGuard(const QString& name) {
  gProgramName = name.toStdString();
  gHeldMessages.clear();
  gPreviousHandler = qInstallMessageHandler(StartMessageHandler);
}

void TDisplayStartGuard::Started() {
  qInstallMessageHandler(gPreviousHandler);
  for (const auto& [type, message] : std::exchange(gHeldMessages, {})) {
    if (gPreviousHandler != nullptr) gPreviousHandler(type, QMessageLogContext(), message);
  }
}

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
    : TDisplayStartGuard(name), QApplication(argc, argv) {
  Started();
  FIsTranslationLoaded = SetupKivApplication(*this, name);
}

}  // namespace kiv
