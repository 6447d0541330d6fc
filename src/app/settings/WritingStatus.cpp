// The interface has no code of its own; this file gives its meta-object a home.
#include "app/settings/WritingStatus.h"
