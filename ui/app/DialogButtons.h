#pragma once
// The OK / Cancel row every dialog of the suite ends with: OK accepts, Cancel and Escape
// reject. The dialog's own accept() (where it takes its fields) runs on OK.

class QDialog;
class QDialogButtonBox;

namespace kiv {

QDialogButtonBox* CreateOkCancelButtons(QDialog* dialog);

}  // namespace kiv
