#pragma once
// The suite's message boxes: every notice and question carries one of four captions
// ("警告", "エラー", "情報", "確認"), so the user tells an error from a question at a
// glance. Texts come from the core with CR LF line ends; the box shows them as lines.
// Each box has an object name ("ErrorBox", "WarningBox", "InformationBox", "ConfirmBox")
// so that tests can tell which one is open.

#include <QMessageBox>
#include <string>

class QWidget;

namespace kiv {

inline constexpr const char* kCaptionWarning = "警告";
inline constexpr const char* kCaptionError = "エラー";
inline constexpr const char* kCaptionInformation = "情報";
inline constexpr const char* kCaptionConfirm = "確認";

void ShowErrorBox(QWidget* parent, const std::string& text);
void ShowWarningBox(QWidget* parent, const std::string& text);
void ShowInformationBox(QWidget* parent, const std::string& text);

// A question with the caption "確認"; gives the button pressed (Escape gives Cancel when
// it is offered, else No, else the default button).
QMessageBox::StandardButton AskConfirm(
    QWidget* parent, const std::string& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Text of the core (UTF-8, CR LF) as the box shows it.
QString MessageText(const std::string& text);

}  // namespace kiv
