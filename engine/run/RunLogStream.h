#pragma once
// Where a memory-saving run streams its log record while it proceeds, folder by folder, so
// that no file list of the whole run is ever held. The log library implements it; the
// engine only sees this interface.

#include "engine/records/FileInfo.h"

namespace kiv {

class TRunLogStream {
 public:
  virtual ~TRunLogStream() = default;
  // Starts the record (header and start line). Called once, before any folder.
  virtual void Start() = 0;
  // One line per file of a finished folder: copied ("OK"), failed ("ERR", code in Attr),
  // deleted or moved to history ("DEL").
  virtual void Copied(const TBackupFileInfo& item) = 0;
  virtual void Failed(const TBackupFileInfo& item) = 0;
  virtual void Deleted(const TBackupFileInfo& item) = 0;
  // Writes the end line. Called once, also when the run stops or ends with an error.
  virtual void End() = 0;
};

}  // namespace kiv
