#pragma once

class QSaveFile;

namespace tarvelo::util {

// Puts what was written through `file` in place of the old file only when every byte reached
// the disk. QSaveFile::commit() does not see a write that fails while it empties its buffer (a
// full disk) and would put a cut or empty file in place of a whole one. False, with the system's
// reason in file.errorString(), when the bytes did not all get there: the old file stays as it
// was, and the temporary one goes when `file` does.
bool commitWhole(QSaveFile &file);

} // namespace tarvelo::util
