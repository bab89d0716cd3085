#pragma once
// The one wrapper every command of a window goes through: an exception from the core
// (TKivError with its Japanese message, a system error, memory running out, anything
// else) becomes the error box over Parent, and the program goes on. Without it an
// exception escaping a Qt slot would end the program and lose the user's unsaved list.

#include <functional>
#include <string>

class QWidget;

namespace kiv {

// Runs Command; true when it returned normally, false when it threw (after the error box).
bool RunCommand(QWidget* parent, const std::function<void()>& command) noexcept;

// The text the error box shows for the exception being handled; call only inside a catch.
std::string CurrentExceptionMessage();

}  // namespace kiv
