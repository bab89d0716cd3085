#pragma once
// What every window program of the suite does before its first window: its name, Qt's
// own Japanese texts (standard buttons read はい / いいえ / キャンセル), and a font that
// has Japanese glyphs wherever the desktop's default font lacks them.

#include <QApplication>
#include <QString>

namespace kiv {

// Sets the application name, installs Qt's Japanese translation ("qtbase_ja" from Qt's
// translation folder) and adds the CJK fallback font to the application font. A missing
// translation file leaves Qt's English button texts; the program still works. Returns
// true when the translation was installed.
bool SetupKivApplication(QApplication& application, const QString& name);

// The family every widget falls back to for Japanese text.
inline constexpr const char* kCjkFallbackFamily = "Noto Sans CJK JP";

// While the window library connects to the display, a failure to start its platform
// (no display, a refused connection, a missing plugin) ends the program with one line
// and kExitNoDisplay instead of the library's abort and core dump; the library's other
// messages of that moment are held and passed on once it started.
class TDisplayStartGuard {
 public:
  explicit TDisplayStartGuard(const QString& name);
  // Call once the application object exists: the library's own message handling again.
  void Started();
};

// A QApplication set up with SetupKivApplication, whose start never aborts for want of a
// display (TDisplayStartGuard).
class TKivApplication : private TDisplayStartGuard, public QApplication {
 public:
  TKivApplication(int& argc, char** argv, const QString& name);
  TKivApplication(const TKivApplication&) = delete;
  TKivApplication& operator=(const TKivApplication&) = delete;

  bool IsTranslationLoaded() const { return FIsTranslationLoaded; }

 private:
  bool FIsTranslationLoaded = false;
};

}  // namespace kiv
