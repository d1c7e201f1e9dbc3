// SPDX-License-Identifier: MIT
// The reader module, opened at the first symbol the tool or the window reads back.
#pragma once

#include "ReaderTable.h"

namespace tessmaru {

// The module's table, opened once for the process (thread-safe): from the library
// folder of the installation the program runs from, else from the build it was
// built in. EFileError naming the module and the loader's reason when neither opens.
const TReaderTable& Reader();

} // namespace tessmaru
