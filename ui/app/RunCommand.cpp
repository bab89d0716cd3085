#include "ui/app/RunCommand.h"

#include <exception>
#include <new>
#include <string>

#include "platform/KivError.h"
#include "ui/app/MessageBox.h"

namespace kiv {

std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const TKivError& error) {
    return error.what();
  } catch (const std::bad_alloc&) {
    return "メモリが不足しています";
  } catch (const std::exception& error) {
    return std::string("予期しないエラーが発生しました") + "\r\n" + error.what();
  } catch (...) {
    return "予期しないエラーが発生しました";
  }
}

bool RunCommand(QWidget* parent, const std::function<void()>& command) noexcept {
  std::string message;
  try {
    command();
    return true;
  } catch (...) {
    message = CurrentExceptionMessage();
  }
  // The box is shown outside the handler: a second failure while showing it must not
  // meet a live exception.
  try {
    ShowErrorBox(parent, message);
  } catch (...) {
  }
  return false;
}

}  // namespace kiv
