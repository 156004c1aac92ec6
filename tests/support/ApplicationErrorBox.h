#pragma once

#include "support/RecordingDialogs.h"

// The test program's application error box, given to its application object: where an error that
// escapes a control's own handler is shown. A test that looks at it clears it first.
RecordingDialogs& applicationErrorBox();
