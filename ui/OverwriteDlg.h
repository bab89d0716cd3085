#pragma once
// The overwrite question of a run: "<file> を上書きしてもいいですか?" with the times of
// both files, answered with Yes, No, No to all or Yes to all. Anything else (Escape, the
// window closed) lets the file be overwritten, as the question always did.

#include <QMessageBox>
#include <memory>

#include "engine/run/CopyFiles.h"

namespace kiv {

// The question as a box, not yet shown (the caller may have to close it when the run is
// stopped meanwhile).
std::unique_ptr<QMessageBox> NewOverwriteBox(QWidget* parent, const TOverwriteQuestion& question);

// The answer of a box closed with Button.
TOverwriteAnswer OverwriteAnswerOf(QMessageBox::StandardButton button);

}  // namespace kiv
