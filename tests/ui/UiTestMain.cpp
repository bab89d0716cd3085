// The widget tests run off screen, with HOME and the XDG folders in a temporary folder,
// so they never see or change the user's window state, settings or desktop.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "ui/app/KivApplication.h"

// The offscreen platform warns on every shown window that it cannot pass size hints on.
static void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("propagateSizeHints"))) return;
  fprintf(stderr, "%s\n", qPrintable(text));
}

int main(int argc, char** argv) {
  qInstallMessageHandler(QuietMessages);
  kiv::test::TTempDir home;
  const std::string root = home.Path().string();
  setenv("HOME", root.c_str(), 1);
  for (const auto& [name, sub] : {std::pair{"XDG_CONFIG_HOME", "/config"},
                                  std::pair{"XDG_DATA_HOME", "/data"},
                                  std::pair{"XDG_CACHE_HOME", "/cache"}}) {
    setenv(name, (root + sub).c_str(), 1);
  }
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  kiv::SetupKivApplication(application, QStringLiteral("KivBackup"));
  return RUN_ALL_TESTS();
}
